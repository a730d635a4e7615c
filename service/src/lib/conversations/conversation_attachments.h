// Conversation attachments through the service's object storage: upload sessions scoped to a
// conversation, and the check of the keys a message names.
#pragma once

#include "conversations/conversation_routes.h"
#include "storage/object_store.h"

namespace mirvest::service::conversations {

AttachmentSession attachment_sessions(storage::ObjectStore& storage);
// Each key once, uploaded by the sender for this conversation's attachments.
AttachmentResolver attachment_resolver(storage::ObjectStore& storage);

}  // namespace mirvest::service::conversations
