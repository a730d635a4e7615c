// A value or the reason it is missing, for the updater's internal steps (the reasons are
// logged; the commands answer with their own fixed texts).
#pragma once

#include <QString>
#include <variant>

namespace mirvest::host::updater {

template <typename T>
class Expected {
 public:
  Expected(T value) : state_(std::move(value)) {}
  static Expected failure(QString reason) { return Expected(Reason{std::move(reason)}); }

  explicit operator bool() const { return state_.index() == 0; }
  const T& operator*() const { return std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const QString& error() const { return std::get<1>(state_).text; }

 private:
  struct Reason {
    QString text;
  };
  explicit Expected(Reason reason) : state_(std::move(reason)) {}
  std::variant<T, Reason> state_;
};

}  // namespace mirvest::host::updater
