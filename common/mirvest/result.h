// A value or an error, for module boundaries where failure is an ordinary outcome (bad input,
// a taken name, a failed query, an unreadable manifest) rather than a bug. Shared by the
// service and the host.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace mirvest::common {

// Wraps an error so that a Result can be built from it even when T and E could convert into
// each other.
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename F>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}
  Result(E error) requires(!std::is_convertible_v<E, T>)
      : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

// Success without a value.
struct Done {};

template <typename E>
using Status = Result<Done, E>;

inline constexpr Done done{};

}  // namespace mirvest::common

// Forwarding a failure in one line. Binds `name` to the Result of the expression; when it holds
// an error, returns that error (as a Failure) from the enclosing function, whose return type
// must accept one: a Result, a Status, or the service's http::Outcome.
#define MIRVEST_TRY(name, ...) \
  auto name = (__VA_ARGS__);   \
  if (!name) return ::mirvest::common::fail(std::move(name).error())

// The same with the error converted first by `convert` (a function or a callable), for a step
// whose error type differs from the caller's: MIRVEST_TRY_AS(rows, internal, store.list()).
#define MIRVEST_TRY_AS(name, convert, ...) \
  auto name = (__VA_ARGS__);               \
  if (!name) return ::mirvest::common::fail(convert(std::move(name).error()))
