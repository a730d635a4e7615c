// A route table for server calls: each row names a method, a path below the server and the
// handler that runs once the caller's standing in the server is known.
#pragma once

#include <memory>
#include <span>
#include <type_traits>

#include "servers/server_access.h"

namespace mirvest::service::servers {

// `Context` is AdminContext, or an area's own context that extends it with what only that
// area uses.
template <typename Context>
struct ServerRouteOf {
  http::Method method;
  const char* path;
  http::Outcome (*handler)(Context&, const Standing&, const http::RequestContext&);
};
using ServerRoute = ServerRouteOf<AdminContext>;

// Registers the rows in their order (a literal path before a parameter in the same place).
void add_server_calls(http::Router& router, AdminContext& context,
                      std::span<const ServerRoute> routes);

// The same for an area's own context, which lives as long as the router.
template <typename Context>
requires std::is_base_of_v<AdminContext, Context>
void add_server_calls(http::Router& router, std::shared_ptr<Context> context,
                      std::span<const std::type_identity_t<ServerRouteOf<Context>>> routes) {
  for (const ServerRouteOf<Context>& route : routes) {
    add_server_call(router, *context, route.method, QString::fromLatin1(route.path),
                    [context, handler = route.handler](const Standing& standing,
                                                       const http::RequestContext& request) {
                      return handler(*context, standing, request);
                    });
  }
}

}  // namespace mirvest::service::servers
