/*
 * Maps the upload and file addresses to ObjectStore. Both are open to anyone because the store
 * itself checks the form's or the attachment address's signature.
 */
#include "storage/storage_routes.h"

#include "http/route_table.h"

namespace mirvest::service::storage {
namespace {

using http::Outcome;
using http::RequestContext;

Outcome accept_upload(ObjectStore& store, const RequestContext& request) {
  return store.accept_upload(request.request());
}

Outcome serve_file(ObjectStore& store, const RequestContext& request) {
  // An object key contains one slash, so the route receives it as two segments and they are joined
  // again here.
  return store.serve(request.request(), request.param("prefix") + u'/' + request.param("id"));
}

const http::RouteOf<ObjectStore> kRoutes[] = {
    {http::Method::post, "/storage/upload", http::Access::anyone, accept_upload,
     ObjectStore::max_form_bytes()},
    {http::Method::get, "/storage/files/{prefix}/{id}", http::Access::anyone, serve_file},
};

}  // namespace

void add_storage_routes(http::Router& router, ObjectStore& store) {
  http::add_routes(router, store, kRoutes);
}

}  // namespace mirvest::service::storage
