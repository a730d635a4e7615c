/*
 * Turns an error code into the English sentence that goes out with it. ApiError::of passes its
 * code to english_text, which looks it up in one table and hands back the text that becomes the
 * error's message. The table is built on the first lookup and stays unchanged afterwards, so later
 * calls just read it. A code that is not in the table is no failure: it gets a generic sentence,
 * and the error still carries the code itself. Nothing checks at compile time that a code has an
 * entry, so a misspelt one shows up only as that generic sentence.
 */
#include "http/error_catalog.h"

#include <QHash>

namespace mirvest::service::http {
namespace {

// The table is a static inside the function rather than a global, so it is built when first needed
// and is ready even for a caller that runs during static initialisation. The language makes that
// first construction happen once, also when several threads arrive together. After it the hash is
// const, and concurrent lookups need no lock. Keep it const: adding entries at run time would take
// that guarantee away.
const QHash<QString, QString>& catalogue() {
  // A key has to match the code passed to ApiError::of character for character. Keys must be
  // unique: with a repeated key QHash keeps a single entry, with no warning. The grouping and
  // order are for the reader and have no effect on lookups. Texts are fixed sentences without
  // placeholders, so a value that varies goes into the error's metadata, as body_too_large does
  // with limitBytes. Several sentences spell out a limit, such as 500, 512 or 64 characters, and
  // must change together with the rule they describe. Texts may repeat: messages.user_unavailable
  // and voice.user_unavailable read the same, so tell errors apart by code, not by message.
  static const QHash<QString, QString> texts{
      {"auth.authentication_required", "You need to sign in to continue."},
      {"auth.credential_required", "Username or email is required."},
      {"auth.email_invalid", "Enter a valid email address."},
      {"auth.email_taken", "That email address is already in use."},
      {"auth.handoff_code_invalid", "The handoff link is invalid or has expired."},
      {"auth.handoff_code_required", "A handoff code is required."},
      {"auth.invalid_credentials", "The username or password is incorrect."},
      {"auth.legal_documents_required", "You must accept the required agreements to register."},
      // The client reacts to a 403 whose message says "platform-wide" by signing out, so
      // this one text carries that word.
      {"auth.platform_banned", "This account is restricted platform-wide."},
      {"auth.refresh_bot_unsupported", "Bot sessions cannot be refreshed."},
      {"auth.refresh_token_invalid", "The refresh token is invalid."},
      {"auth.session_user_unavailable", "The session owner could not be loaded."},
      {"auth.username_invalid", "The username does not meet the rules."},
      {"auth.username_taken", "That username is already taken."},

      {"invites.already_member", "You are already a member of this server."},
      {"invites.current_user_unavailable", "The current user could not be loaded."},
      {"invites.direct_message_blocked", "An invite message cannot be sent to this user."},
      {"invites.direct_message_disabled", "The target user does not accept direct messages."},
      {"invites.expired", "This invite has expired."},
      {"invites.expiry_invalid", "The invite expiry is invalid."},
      {"invites.max_uses_exceeded", "This invite can no longer be used."},
      {"invites.max_uses_invalid", "The invite usage limit is invalid."},
      {"invites.not_found", "Invite not found."},
      {"invites.server_banned", "You are not allowed to join this server."},
      {"invites.server_not_found", "The server behind this invite could not be found."},
      {"invites.target_already_member", "The selected user is already in the server."},
      {"invites.target_user_invalid", "The selected user is not eligible for this invite."},
      {"invites.target_user_not_found", "The selected user could not be found."},

      {"messages.attachment_duplicate", "The same file cannot be attached more than once."},
      {"messages.attachment_file_name_invalid", "The file name is invalid."},
      {"messages.attachment_limit_exceeded", "The attachment limit has been exceeded."},
      {"messages.attachment_rate_limited",
       "You are uploading files too quickly. Try again shortly."},
      {"messages.attachment_storage_unavailable", "The attachment storage service is unavailable."},
      {"messages.attachment_upload_invalid", "The attachment upload session is invalid."},
      {"messages.command_format_invalid", "The command format is invalid."},
      {"messages.command_name_mismatch",
       "The selected command does not match the submitted command name."},
      {"messages.command_selection_required", "You need to choose a command."},
      {"messages.command_target_not_found", "The command target could not be found."},
      {"messages.command_target_required", "This command requires a target."},
      {"messages.command_validation_failed", "The command input could not be validated."},
      {"messages.content_invalid", "The message content is invalid."},
      {"messages.content_required", "A message needs content or at least one attachment."},
      {"messages.direct_message_blocked", "This user is not accepting messages from you."},
      {"messages.message_not_found", "Message not found."},
      {"messages.operation_forbidden", "You do not have permission for this action."},
      {"messages.report_already_exists", "You have already reported this message."},
      {"messages.report_reason_too_long", "The report reason must be 500 characters or fewer."},
      {"messages.request_invalid", "The message request is invalid."},
      {"messages.reply_target_not_found", "The message you are replying to could not be found."},
      {"messages.search_query_too_short", "Enter a longer search query."},
      {"messages.send_blocked", "Your ability to send messages is restricted."},
      {"messages.slash_command_ambiguous", "Multiple matching commands were found."},
      {"messages.slash_command_attachment_unsupported",
       "This command does not accept attachments."},
      {"messages.self_report_forbidden", "You cannot report your own message."},
      {"messages.user_unavailable", "The user information could not be loaded."},
      {"messages.read_state_update_failed", "The read state could not be updated."},

      {"voice.channel_not_found", "Voice channel not found."},
      {"voice.channel_type_invalid", "The selected channel is not a voice channel."},
      {"voice.conversation_call_blocked", "A call cannot be started for this conversation."},
      {"voice.conversation_not_found", "Conversation not found."},
      {"voice.conversation_participant_unavailable",
       "A conversation participant could not be loaded."},
      {"voice.join_blocked_by_timeout", "You cannot join voice because of a timeout restriction."},
      {"voice.user_unavailable", "The user information could not be loaded."},

      {"moderation.member_list_cursor_invalid", "The member list pagination cursor is invalid."},
      {"moderation.member_not_found", "The server member could not be found."},
      {"moderation.move_target_channel_invalid",
       "The destination channel is not valid for moving."},
      {"moderation.move_target_channel_not_found",
       "The destination voice channel could not be found."},
      {"moderation.move_target_member_not_in_voice",
       "The selected member is not currently in voice."},
      {"moderation.owner_cannot_leave", "The server owner cannot leave the server."},
      {"moderation.server_media_invalid", "The server media file is invalid."},
      {"moderation.server_name_required", "The server name cannot be empty."},
      {"moderation.server_not_found", "Server not found."},
      {"moderation.timeout_duration_invalid", "Choose a valid timeout duration."},

      // The service's own codes; the client shows its generic fallback text for these.
      {"request.invalid", "The request is invalid."},
      {"request.body_too_large", "The request body is too large."},
      {"request.not_found", "Nothing is here."},
      {"request.method_not_allowed", "This method is not allowed here."},
      {"request.internal_error", "The service failed to handle the request."},
      {"auth.password_invalid", "The password must be at least 8 characters."},
      {"users.display_name_invalid", "The display name must be 1 to 64 characters."},
      {"users.status_invalid", "The status must be online, idle, dnd or offline."},
      {"users.not_found", "User not found."},
      {"legal.document_not_found", "Legal document not found."},
      {"channels.not_found", "Channel not found."},
      {"channels.category_not_found", "Category not found."},
      {"channels.name_required", "The name cannot be empty."},
      {"channels.type_invalid", "The channel type must be text or voice."},
      {"channels.layout_invalid",
       "The layout must list every category and channel of the server exactly once."},
      {"channels.override_invalid", "The permission override list is invalid."},
      {"friends.request_not_found", "Friend request not found."},
      {"friends.request_exists", "You have already sent this person a friend request."},
      {"friends.already_friends", "You are already friends."},
      {"friends.self_request", "You cannot send a friend request to yourself."},
      {"friends.request_blocked", "A friend request cannot be sent to this user."},
      {"friends.not_friends", "This user is not your friend."},
      {"friends.block_self", "You cannot block yourself."},
      {"friends.block_not_found", "This user is not blocked."},
      {"friends.search_query_too_short", "Enter at least 2 characters to search."},
      {"conversations.not_found", "Conversation not found."},
      {"conversations.direct_self", "You cannot start a direct conversation with yourself."},
      {"conversations.members_required", "Choose at least one new person."},
      {"conversations.member_not_friend", "Groups can only include your friends."},
      {"conversations.name_invalid", "The group name must be 64 characters or fewer."},
      {"conversations.not_group", "This is not a group conversation."},
      {"emojis.not_found", "Emoji not found."},
      {"users.note_too_long", "The note must be 512 characters or fewer."},
  };
  // Handing out a reference avoids copying the hash on each lookup, and it stays valid after the
  // return because the static outlives the call.
  return texts;
}

}  // namespace

// The match is exact and respects case: "request.not_found" gives "Nothing is here.", while
// "Request.not_found" or a code with a trailing space gives "The request failed." An empty code
// takes the same path as any other unknown one. The result is a QString by value, which shares its
// data with the table entry until somebody changes it, so a caller may alter its copy without
// touching the catalogue.
QString english_text(const QString& code) {
  // value() with a default neither inserts the unknown code nor reports it, so unknown codes
  // cannot make the table grow. The default is built on each call, even when the code is found;
  // QStringLiteral keeps that cheap because its characters are laid down at compile time.
  return catalogue().value(code, QStringLiteral("The request failed."));
}

}  // namespace mirvest::service::http
