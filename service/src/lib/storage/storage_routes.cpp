#include "storage/storage_routes.h"

namespace mirvest::service::storage {

void add_storage_routes(http::Router& router, ObjectStore& store) {
  router.add(
      http::Method::post, "/storage/upload", http::Access::anyone,
      [&store](const http::RequestContext& context) -> http::Outcome {
        return store.accept_upload(context.request());
      },
      ObjectStore::max_form_bytes());
  router.add(http::Method::get, "/storage/files/{prefix}/{id}", http::Access::anyone,
             [&store](const http::RequestContext& context) -> http::Outcome {
               return store.serve(context.request(),
                                  context.param("prefix") + u'/' + context.param("id"));
             });
}

}  // namespace mirvest::service::storage
