/*
 * Registers a table of server routes, binding the shared context to each handler so that it fits
 * add_server_call. Handlers are copied, but the context is held by reference and must outlive the
 * router.
 */
#include "servers/server_calls.h"

namespace mirvest::service::servers {

void add_server_calls(http::Router& router, AdminContext& context,
                      std::span<const ServerRoute> routes) {
  for (const ServerRoute& route : routes) {
    add_server_call(router, context, route.method, QString::fromLatin1(route.path),
                    [&context, handler = route.handler](const Standing& standing,
                                                        const http::RequestContext& request) {
                      return handler(context, standing, request);
                    });
  }
}

}  // namespace mirvest::service::servers
