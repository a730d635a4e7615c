// The storage endpoint on the service's own origin: POST /storage/upload takes the signed form
// of an upload session (multipart/form-data: the session's fields in order, then the part
// "file"); GET /storage/files/{prefix}/{id} serves a stored file with its media type
// (attachments only through a signed, short-lived address).
#pragma once

#include "http/router.h"
#include "storage/object_store.h"

namespace mirvest::service::storage {

void add_storage_routes(http::Router& router, ObjectStore& store);

}  // namespace mirvest::service::storage
