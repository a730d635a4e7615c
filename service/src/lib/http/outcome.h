// A handler's answer: ready now, or a future that finishes on the main thread (work such as
// password hashing runs on a pool and hands its result back).
#pragma once

#include <QFuture>
#include <variant>

#include "common/result.h"
#include "http/api_error.h"
#include "http/response.h"

namespace mirvest::service::http {

class Outcome {
 public:
  Outcome(Response response) : state_(std::move(response)) {}
  Outcome(const ApiError& error) : state_(Response::error(error)) {}
  // A failure forwarded from a step (MIRVEST_TRY).
  Outcome(const common::Failure<ApiError>& failure) : state_(Response::error(failure.error)) {}
  Outcome(QFuture<Response> pending) : state_(std::move(pending)) {}

  bool is_ready() const { return state_.index() == 0; }
  Response& ready() { return std::get<0>(state_); }
  QFuture<Response>& pending() { return std::get<1>(state_); }

 private:
  std::variant<Response, QFuture<Response>> state_;
};

}  // namespace mirvest::service::http
