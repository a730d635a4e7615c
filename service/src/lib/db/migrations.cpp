/*
 * Holds the database schema as a list of numbered steps and brings a database up to the newest of
 * them. The runner reads the highest version recorded in `schema_migrations`, passes over the
 * steps up to it and runs the rest in list order, one transaction per step, with the version
 * written in that same transaction. The schema in force is the sum of the steps: a table made
 * early may gain columns, indexes or triggers further down. Versions must ascend through the list,
 * since the runner compares each with the last one done.
 */
#include "db/migrations.h"

#include <QDateTime>

#include "db/transaction.h"

namespace mirvest::service::db {

// Built at the first call and kept for the life of the process, so the returned reference stays
// valid. To change the schema, append a step with the next higher version: a database that has
// recorded a version skips that step, so an edit to its SQL would reach new databases alone and
// leave the two kinds different. `server_members.is_deafened` shows the pattern, as step 5 adds it
// instead of step 2 creating it. A column added as NOT NULL needs a default, as there, because
// existing rows must get a value.
const std::vector<Migration>& migrations() {
  static const std::vector<Migration> steps{
      {1,
       "accounts and sessions",
       {
           R"sql(CREATE TABLE users (
             id TEXT PRIMARY KEY,
             username TEXT NOT NULL UNIQUE,
             email TEXT NOT NULL UNIQUE COLLATE NOCASE,
             display_name TEXT NOT NULL,
             password_hash TEXT NOT NULL,
             avatar_url TEXT,
             presence TEXT NOT NULL DEFAULT 'online',
             is_platform_admin INTEGER NOT NULL DEFAULT 0,
             allow_dms_from_non_friends INTEGER NOT NULL DEFAULT 1,
             platform_banned_at INTEGER,
             created_at INTEGER NOT NULL))sql",
           R"sql(CREATE TABLE refresh_tokens (
             token_digest BLOB PRIMARY KEY,
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             family_id TEXT NOT NULL,
             created_at INTEGER NOT NULL,
             expires_at INTEGER NOT NULL,
             used_at INTEGER,
             revoked_at INTEGER))sql",
           "CREATE INDEX refresh_tokens_by_user ON refresh_tokens(user_id)",
           "CREATE INDEX refresh_tokens_by_family ON refresh_tokens(family_id)",
           R"sql(CREATE TABLE handoff_codes (
             code_digest BLOB PRIMARY KEY,
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             created_at INTEGER NOT NULL,
             expires_at INTEGER NOT NULL,
             used_at INTEGER))sql",
           R"sql(CREATE TABLE legal_documents (
             slug TEXT PRIMARY KEY,
             position INTEGER NOT NULL,
             version TEXT NOT NULL,
             title TEXT NOT NULL,
             summary TEXT NOT NULL,
             eyebrow TEXT NOT NULL,
             updated_at TEXT NOT NULL,
             required_for_registration INTEGER NOT NULL,
             sections TEXT NOT NULL))sql",
           R"sql(CREATE TABLE legal_acceptances (
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             slug TEXT NOT NULL,
             version TEXT NOT NULL,
             accepted_at INTEGER NOT NULL,
             PRIMARY KEY (user_id, slug, version)))sql",
       }},
      {2,
       "servers, channels, roles and read states",
       {
           R"sql(CREATE TABLE servers (
             id TEXT PRIMARY KEY,
             name TEXT NOT NULL,
             owner_id TEXT NOT NULL REFERENCES users(id),
             icon_url TEXT,
             background_url TEXT,
             created_at INTEGER NOT NULL))sql",
           R"sql(CREATE TABLE server_members (
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             nickname TEXT,
             joined_at INTEGER NOT NULL,
             is_muted INTEGER NOT NULL DEFAULT 0,
             is_text_muted INTEGER NOT NULL DEFAULT 0,
             timed_out_until INTEGER,
             mentions_enabled INTEGER NOT NULL DEFAULT 1,
             PRIMARY KEY (server_id, user_id)))sql",
           "CREATE INDEX server_members_by_user ON server_members(user_id)",
           R"sql(CREATE TABLE roles (
             id TEXT PRIMARY KEY,
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             name TEXT NOT NULL,
             color_hex TEXT,
             position INTEGER NOT NULL,
             permissions INTEGER NOT NULL,
             is_default INTEGER NOT NULL DEFAULT 0,
             display_separately INTEGER NOT NULL DEFAULT 0,
             mentionable INTEGER NOT NULL DEFAULT 0,
             created_at INTEGER NOT NULL))sql",
           "CREATE INDEX roles_by_server ON roles(server_id)",
           R"sql(CREATE TABLE member_roles (
             server_id TEXT NOT NULL,
             user_id TEXT NOT NULL,
             role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
             PRIMARY KEY (server_id, user_id, role_id),
             FOREIGN KEY (server_id, user_id)
               REFERENCES server_members(server_id, user_id) ON DELETE CASCADE))sql",
           R"sql(CREATE TABLE channel_categories (
             id TEXT PRIMARY KEY,
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             name TEXT NOT NULL,
             position INTEGER NOT NULL))sql",
           "CREATE INDEX channel_categories_by_server ON channel_categories(server_id)",
           R"sql(CREATE TABLE channels (
             id TEXT PRIMARY KEY,
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             category_id TEXT REFERENCES channel_categories(id) ON DELETE SET NULL,
             name TEXT NOT NULL,
             type TEXT NOT NULL CHECK (type IN ('text', 'voice')),
             topic TEXT,
             position INTEGER NOT NULL,
             created_at INTEGER NOT NULL))sql",
           "CREATE INDEX channels_by_server ON channels(server_id)",
           // One surface per row: a category or a channel, never both.
           R"sql(CREATE TABLE permission_overrides (
             id TEXT PRIMARY KEY,
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             category_id TEXT REFERENCES channel_categories(id) ON DELETE CASCADE,
             channel_id TEXT REFERENCES channels(id) ON DELETE CASCADE,
             target_type TEXT NOT NULL CHECK (target_type IN ('Everyone', 'Role', 'Member')),
             target_role_id TEXT REFERENCES roles(id) ON DELETE CASCADE,
             target_user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
             allow_permissions INTEGER NOT NULL DEFAULT 0,
             deny_permissions INTEGER NOT NULL DEFAULT 0,
             position INTEGER NOT NULL DEFAULT 0,
             CHECK ((category_id IS NULL) <> (channel_id IS NULL))))sql",
           "CREATE INDEX permission_overrides_by_server ON permission_overrides(server_id)",
           R"sql(CREATE TABLE channel_read_states (
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
             last_read_message_id TEXT,
             last_read_at INTEGER,
             PRIMARY KEY (user_id, channel_id)))sql",
       }},
      {3,
       "channel messages",
       {
           // `seq` orders messages: ids are random and times only have whole seconds.
           R"sql(CREATE TABLE messages (
             seq INTEGER PRIMARY KEY AUTOINCREMENT,
             id TEXT NOT NULL UNIQUE,
             channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
             author_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             content TEXT NOT NULL,
             reply_to_id TEXT,
             created_at INTEGER NOT NULL,
             edited_at INTEGER,
             deleted_at INTEGER))sql",
           "CREATE INDEX messages_by_channel ON messages(channel_id, seq)",
       }},
      {4,
       "friends, blocks, notes, conversations and notifications",
       {
           // One row per pair of people, whoever asked first; `pair_key` is the two ids in
           // order, so a pair never has two rows.
           R"sql(CREATE TABLE friendships (
             id TEXT PRIMARY KEY,
             pair_key TEXT NOT NULL UNIQUE,
             requester_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             addressee_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             state TEXT NOT NULL CHECK (state IN ('pending', 'accepted', 'rejected')),
             created_at INTEGER NOT NULL,
             accepted_at INTEGER))sql",
           "CREATE INDEX friendships_by_requester ON friendships(requester_id)",
           "CREATE INDEX friendships_by_addressee ON friendships(addressee_id)",
           R"sql(CREATE TABLE user_blocks (
             blocker_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             blocked_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             created_at INTEGER NOT NULL,
             PRIMARY KEY (blocker_id, blocked_id)))sql",
           "CREATE INDEX user_blocks_by_blocked ON user_blocks(blocked_id)",
           R"sql(CREATE TABLE user_notes (
             author_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             target_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             content TEXT NOT NULL,
             updated_at INTEGER NOT NULL,
             PRIMARY KEY (author_id, target_id)))sql",
           // `direct_key` is the pair key of a direct conversation (null for groups), so a
           // pair has one direct conversation at most.
           R"sql(CREATE TABLE conversations (
             id TEXT PRIMARY KEY,
             type TEXT NOT NULL CHECK (type IN ('direct', 'group')),
             name TEXT,
             owner_id TEXT REFERENCES users(id) ON DELETE SET NULL,
             direct_key TEXT UNIQUE,
             created_at INTEGER NOT NULL,
             updated_at INTEGER NOT NULL))sql",
           R"sql(CREATE TABLE conversation_members (
             conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             joined_at INTEGER NOT NULL,
             seq INTEGER NOT NULL,
             PRIMARY KEY (conversation_id, user_id)))sql",
           "CREATE INDEX conversation_members_by_user ON conversation_members(user_id)",
           R"sql(CREATE TABLE conversation_messages (
             seq INTEGER PRIMARY KEY AUTOINCREMENT,
             id TEXT NOT NULL UNIQUE,
             conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
             author_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             content TEXT NOT NULL,
             reply_to_id TEXT,
             link_preview TEXT,
             attachments TEXT,
             created_at INTEGER NOT NULL,
             edited_at INTEGER,
             deleted_at INTEGER))sql",
           "CREATE INDEX conversation_messages_by_conversation "
           "ON conversation_messages(conversation_id, seq)",
           // `emoji_key` is the unicode text, or the custom emoji's id; `custom_emoji` keeps the
           // custom emoji's record as it was when the reaction was made.
           R"sql(CREATE TABLE conversation_reactions (
             message_id TEXT NOT NULL REFERENCES conversation_messages(id) ON DELETE CASCADE,
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             kind TEXT NOT NULL CHECK (kind IN ('unicode', 'custom')),
             emoji_key TEXT NOT NULL,
             custom_emoji TEXT,
             seq INTEGER NOT NULL,
             PRIMARY KEY (message_id, user_id, kind, emoji_key)))sql",
           R"sql(CREATE TABLE conversation_message_reports (
             message_id TEXT NOT NULL REFERENCES conversation_messages(id) ON DELETE CASCADE,
             reporter_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             reason TEXT,
             created_at INTEGER NOT NULL,
             PRIMARY KEY (message_id, reporter_id)))sql",
           // Names are kept as they were when the notification was made: it tells what happened
           // then, and the place may be renamed or gone since.
           R"sql(CREATE TABLE notifications (
             seq INTEGER PRIMARY KEY AUTOINCREMENT,
             id TEXT NOT NULL UNIQUE,
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             type TEXT NOT NULL,
             actor_id TEXT REFERENCES users(id) ON DELETE SET NULL,
             friendship_id TEXT,
             server_id TEXT,
             server_name TEXT,
             channel_id TEXT,
             channel_name TEXT,
             message_id TEXT,
             conversation_id TEXT,
             conversation_name TEXT,
             conversation_message_id TEXT,
             title TEXT,
             body TEXT,
             created_at INTEGER NOT NULL,
             read_at INTEGER))sql",
           "CREATE INDEX notifications_by_user ON notifications(user_id, seq)",
       }},
      {5,
       "moderation, invites and custom emojis",
       {
           "ALTER TABLE server_members ADD COLUMN is_deafened INTEGER NOT NULL DEFAULT 0",
           // An active ban has no `lifted_at`; lifted ones stay as the server's history.
           R"sql(CREATE TABLE server_bans (
             id TEXT PRIMARY KEY,
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             actor_id TEXT REFERENCES users(id) ON DELETE SET NULL,
             reason TEXT,
             created_at INTEGER NOT NULL,
             lifted_at INTEGER,
             lifted_by TEXT REFERENCES users(id) ON DELETE SET NULL))sql",
           "CREATE INDEX server_bans_by_member ON server_bans(server_id, user_id)",
           R"sql(CREATE TABLE moderation_logs (
             seq INTEGER PRIMARY KEY AUTOINCREMENT,
             id TEXT NOT NULL UNIQUE,
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             action_type TEXT NOT NULL,
             actor_id TEXT REFERENCES users(id) ON DELETE SET NULL,
             target_id TEXT REFERENCES users(id) ON DELETE SET NULL,
             reason TEXT,
             created_at INTEGER NOT NULL))sql",
           "CREATE INDEX moderation_logs_by_server ON moderation_logs(server_id, seq)",
           R"sql(CREATE TABLE server_invites (
             id TEXT PRIMARY KEY,
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             code TEXT NOT NULL UNIQUE,
             creator_id TEXT REFERENCES users(id) ON DELETE SET NULL,
             expires_at INTEGER,
             max_uses INTEGER,
             use_count INTEGER NOT NULL DEFAULT 0,
             created_at INTEGER NOT NULL))sql",
           "CREATE INDEX server_invites_by_server ON server_invites(server_id)",
           R"sql(CREATE TABLE custom_emojis (
             id TEXT PRIMARY KEY,
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             name TEXT NOT NULL,
             object_key TEXT NOT NULL,
             image_url TEXT NOT NULL,
             is_animated INTEGER NOT NULL DEFAULT 0,
             creator_id TEXT REFERENCES users(id) ON DELETE SET NULL,
             created_at INTEGER NOT NULL))sql",
           "CREATE UNIQUE INDEX custom_emojis_by_name ON custom_emojis(server_id, name COLLATE "
           "NOCASE)",
       }},
      {6,
       "storage objects, message attachments, reactions, pins, link previews and reports",
       {
           // One row per upload session; `size` and `uploaded_at` are set when the file
           // arrives.
           R"sql(CREATE TABLE storage_objects (
             object_key TEXT PRIMARY KEY,
             purpose TEXT NOT NULL,
             owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             scope_id TEXT NOT NULL,
             file_name TEXT NOT NULL,
             content_type TEXT NOT NULL,
             max_size INTEGER NOT NULL,
             size INTEGER,
             created_at INTEGER NOT NULL,
             expires_at INTEGER NOT NULL,
             uploaded_at INTEGER))sql",
           "ALTER TABLE messages ADD COLUMN pinned_at INTEGER",
           "ALTER TABLE messages ADD COLUMN link_preview TEXT",
           "CREATE INDEX messages_pinned ON messages(channel_id, pinned_at) WHERE pinned_at IS NOT "
           "NULL",
           // An uploaded object belongs to one message at most.
           R"sql(CREATE TABLE message_attachments (
             id TEXT PRIMARY KEY,
             message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
             object_key TEXT NOT NULL UNIQUE REFERENCES storage_objects(object_key),
             file_name TEXT NOT NULL,
             position INTEGER NOT NULL))sql",
           "CREATE INDEX message_attachments_by_message ON message_attachments(message_id)",
           // `emoji_key` is "u:<emoji>" or "c:<custom emoji id>"; a custom emoji's name and image
           // are kept as they were when the reaction was made.
           R"sql(CREATE TABLE message_reactions (
             seq INTEGER PRIMARY KEY AUTOINCREMENT,
             message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
             user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             emoji_key TEXT NOT NULL,
             unicode_emoji TEXT,
             custom_emoji_id TEXT,
             custom_emoji_name TEXT,
             custom_emoji_image_url TEXT,
             custom_emoji_animated INTEGER NOT NULL DEFAULT 0,
             created_at INTEGER NOT NULL,
             UNIQUE (message_id, emoji_key, user_id)))sql",
           R"sql(CREATE TABLE message_reports (
             id TEXT PRIMARY KEY,
             message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
             reporter_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
             reason TEXT,
             created_at INTEGER NOT NULL,
             UNIQUE (message_id, reporter_id)))sql",
       }},
      {7,
       "unread counting index",
       {
           // Unread counts walk a channel's live messages after a read mark; with the columns
           // they test in the index no message row has to be read.
           "CREATE INDEX messages_unread ON messages(channel_id, seq, created_at, author_id) "
           "WHERE deleted_at IS NULL",
       }},
      {8,
       "times in milliseconds",
       {
           // Whole seconds made two events of one second equal. Token, code and upload times
           // stay in seconds: they only expire, and the tokens themselves carry seconds.
           "UPDATE users SET created_at = created_at * 1000, platform_banned_at = "
           "platform_banned_at * 1000",
           "UPDATE legal_acceptances SET accepted_at = accepted_at * 1000",
           "UPDATE servers SET created_at = created_at * 1000",
           "UPDATE server_members SET joined_at = joined_at * 1000, timed_out_until = "
           "timed_out_until * 1000",
           "UPDATE roles SET created_at = created_at * 1000",
           "UPDATE channels SET created_at = created_at * 1000",
           "UPDATE channel_read_states SET last_read_at = last_read_at * 1000",
           "UPDATE messages SET created_at = created_at * 1000, edited_at = edited_at * 1000, "
           "deleted_at = deleted_at * 1000, pinned_at = pinned_at * 1000",
           "UPDATE friendships SET created_at = created_at * 1000, accepted_at = accepted_at * "
           "1000",
           "UPDATE user_blocks SET created_at = created_at * 1000",
           "UPDATE user_notes SET updated_at = updated_at * 1000",
           "UPDATE conversations SET created_at = created_at * 1000, updated_at = updated_at * "
           "1000",
           "UPDATE conversation_members SET joined_at = joined_at * 1000",
           "UPDATE conversation_messages SET created_at = created_at * 1000, edited_at = edited_at "
           "* 1000, deleted_at = deleted_at * 1000",
           "UPDATE conversation_message_reports SET created_at = created_at * 1000",
           "UPDATE notifications SET created_at = created_at * 1000, read_at = read_at * 1000",
           "UPDATE server_bans SET created_at = created_at * 1000, lifted_at = lifted_at * 1000",
           "UPDATE moderation_logs SET created_at = created_at * 1000",
           "UPDATE server_invites SET expires_at = expires_at * 1000, created_at = created_at * "
           "1000",
           "UPDATE custom_emojis SET created_at = created_at * 1000",
           "UPDATE message_reactions SET created_at = created_at * 1000",
           "UPDATE message_reports SET created_at = created_at * 1000",
       }},
      {9,
       "full-text index of channel messages",
       {
           // Trigrams of every channel message's text, case folded, so that a search for any
           // three characters or more finds its candidates without reading the channel. The
           // text stays in `messages` only; `rowid` is the message's `seq`. A deleted message
           // has an empty text and so no trigrams; the search still tests `deleted_at`.
           "CREATE VIRTUAL TABLE messages_fts USING fts5(content, content = 'messages', "
           "content_rowid = 'seq', tokenize = 'trigram')",
           "INSERT INTO messages_fts (messages_fts) VALUES ('rebuild')",
           // A search by one author reads that author's messages of the channel only.
           "CREATE INDEX messages_by_author ON messages(channel_id, author_id, seq) "
           "WHERE deleted_at IS NULL",
           R"sql(CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN
             INSERT INTO messages_fts (rowid, content) VALUES (new.seq, new.content);
           END)sql",
           R"sql(CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
             INSERT INTO messages_fts (messages_fts, rowid, content)
               VALUES ('delete', old.seq, old.content);
           END)sql",
           R"sql(CREATE TRIGGER messages_fts_update AFTER UPDATE OF content ON messages BEGIN
             INSERT INTO messages_fts (messages_fts, rowid, content)
               VALUES ('delete', old.seq, old.content);
             INSERT INTO messages_fts (rowid, content) VALUES (new.seq, new.content);
           END)sql",
       }},
      {10,
       "live messages by channel and time",
       {
           // Unread counts only take messages from the reader's join on: whether a channel has
           // any is one look-up here, where the unread index would walk the channel's history.
           "CREATE INDEX messages_since ON messages(channel_id, created_at) "
           "WHERE deleted_at IS NULL",
       }},
      {11,
       "members by shown name",
       {
           // Member lists go by the name shown in the server, case folded, then by id. The
           // name lives in two tables (the nickname here, the display name in `users`), so no
           // index could order by it and every list sorted the whole membership first. The
           // folded name is kept beside the member by the triggers below, and the index hands
           // out any page in list order.
           "ALTER TABLE server_members ADD COLUMN name_key TEXT",
           "UPDATE server_members SET name_key = lower(COALESCE(nickname, (SELECT display_name "
           "FROM users WHERE users.id = server_members.user_id)))",
           // The list's other columns ride along, so that a list reads the index alone, with
           // the look-up of each member's account in an index of what the list shows of it.
           "CREATE INDEX server_members_by_name ON server_members(server_id, name_key, user_id, "
           "nickname, is_muted, is_text_muted, timed_out_until, mentions_enabled, joined_at)",
           "CREATE INDEX users_shown ON users(id, username, display_name, avatar_url, presence)",
           R"sql(CREATE TRIGGER server_members_name_insert AFTER INSERT ON server_members BEGIN
             UPDATE server_members SET name_key = lower(COALESCE(new.nickname,
               (SELECT display_name FROM users WHERE id = new.user_id)))
             WHERE server_id = new.server_id AND user_id = new.user_id;
           END)sql",
           R"sql(CREATE TRIGGER server_members_name_update AFTER UPDATE OF nickname, user_id
             ON server_members BEGIN
             UPDATE server_members SET name_key = lower(COALESCE(new.nickname,
               (SELECT display_name FROM users WHERE id = new.user_id)))
             WHERE server_id = new.server_id AND user_id = new.user_id;
           END)sql",
           R"sql(CREATE TRIGGER users_display_name_update AFTER UPDATE OF display_name ON users
             BEGIN
             UPDATE server_members SET name_key = lower(COALESCE(nickname, new.display_name))
             WHERE user_id = new.id;
           END)sql",
       }},
  };
  // Order inside a step matters too. Step 9 fills the index from the rows already present with
  // 'rebuild', and its triggers keep it current afterwards; they give the 'delete' command the old
  // text because the index holds no copy from which to tell which trigrams to take out. Step 11
  // adds `name_key`, fills it and then indexes it. Its triggers write `name_key` alone, which the
  // update trigger does not watch, so they do not set one another off. Step 8 leaves unset times
  // unset, since NULL * 1000 is NULL.
  return steps;
}

// Returns the version the database ends at, or the first error, where it stops. With a database at
// 9 and steps 1 to 11, it passes over 1 to 9, runs 10 and 11 and returns 11. With nothing new to
// run, it returns the stored version. `steps` must ascend from 1: `current` moves up with each
// commit, so if 11 stood before 10, step 10 would be skipped, and skipped again in later runs
// because 11 is then the recorded maximum.
DbResult<int> migrate(Database& database, const std::vector<Migration>& steps) {
  // Runs at each call, before the version can be read, so it has to accept a table that is already
  // there. It stands outside the steps because it holds the record they are measured by. As an
  // INTEGER PRIMARY KEY, `version` is the row id: a version can be recorded once, and the maximum
  // is found at the end of the table without a scan.
  if (auto created = database.exec(
          "CREATE TABLE IF NOT EXISTS schema_migrations ("
          "version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at INTEGER NOT NULL)");
      !created) {
    // Without this table there is no telling which steps have run, and repeating step 1 would fail
    // on its first CREATE TABLE, so nothing else is tried.
    return common::fail(created.error());
  }
  // MAX over an empty table gives one row holding NULL, which COALESCE turns into 0, so a new
  // database starts with step 1. The maximum stands for the lower versions as well, and gaps below
  // it go unnoticed: a database with 1, 2 and 4 recorded reads as 4, and a step 3 added afterwards
  // would be passed over. New steps therefore need a number above the newest one.
  MIRVEST_TRY(current_query,
              database.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations"));
  // The query stands before its first row, so next() has to come before value(). Since 0 means
  // that nothing has run, versions must start above it; a step numbered 0 would be taken for done.
  int current = current_query->next() ? current_query->value(0).toInt() : 0;
  // `current_query` lives to the end of the function. Finishing it resets the SELECT, which could
  // otherwise stay open and hold its read of the database while the steps change the schema and
  // write to this same table.
  current_query->finish();

  // List order matters because later steps build on earlier ones: step 5 alters `server_members`
  // from step 2, and step 11 reads `display_name` from the `users` table of step 1. The first
  // failure ends the walk, so a step does not run on a schema that lacks the one before it.
  for (const Migration& step : steps) {
    // With 9 recorded, 9 <= 9 passes over step 9, while 10 <= 9 is false and step 10 runs. The
    // test guards the data and does more than save time: repeating step 1 would fail on an
    // existing table, but repeating step 8 would succeed and multiply the times again, turning
    // 1700000000000 into 1700000000000000. A database already at 12, written with a longer list,
    // has steps 1 to 11 passed over and keeps its schema.
    if (step.version <= current) continue;
    Transaction transaction(database);
    // Going on without a transaction would let each statement commit by itself. A failure halfway
    // through step 2 would then leave some of its tables in place with no version recorded, and
    // the next run would fail on the first CREATE TABLE.
    if (!transaction.started()) return common::fail(DbError{"cannot start a transaction"});
    // Each entry must be one complete SQL statement, as it is prepared by itself; the semicolons
    // between a trigger's BEGIN and END belong to that one statement. No values are passed along,
    // so the text can hold no "?" placeholders. Entries run in the order written, which is why a
    // table comes before its indexes and a new column before the UPDATE that fills it.
    for (const QString& statement : step.statements) {
      // Earlier statements of the step may have taken effect inside the open transaction by now.
      // Returning from here skips both the version row and commit(), so the step still counts as
      // not done.
      if (auto applied = database.exec(statement); !applied) {
        // The version goes in first because `arg` fills the lowest marker left. Name and error
        // text then go in together through one call, so a "%" sequence inside the one is not taken
        // for the other's marker. A failure in step 7 reads "migration 7 (unread counting index):
        // " followed by the driver's own text.
        return common::fail(
            DbError{QStringLiteral("migration %1 (%2): %3")
                        .arg(step.version)
                        .arg(QString::fromLatin1(step.name), applied.error().text)});
      }
    }
    // Written in the step's own transaction, so that the change and its record are committed
    // together. If they could part, a stop between them would leave step 8 applied but unrecorded,
    // and the next run would multiply the times a second time. `applied_at` is in whole seconds,
    // and step 8 does not convert this table, so it cannot be compared directly with the
    // millisecond columns elsewhere.
    if (auto recorded = database.exec(
            "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
            {step.version, QString::fromLatin1(step.name), QDateTime::currentSecsSinceEpoch()});
        !recorded) {
      // The step's own statements have succeeded at this point, yet they must not be committed
      // without their row: the next run would take the step for new and repeat it.
      return common::fail(recorded.error());
    }
    // A commit can still fail, for example on a full disk. The loop must not go on then: a later
    // step would build on changes that were not stored, and its higher version, once recorded,
    // would hide this step from the next MAX(version).
    if (auto committed = transaction.commit(); !committed) return common::fail(committed.error());
    // Moves after the commit, so it names a version that is stored. It also keeps the skip test
    // right within one run: if two entries both carried version 12, the second would be passed
    // over without an error.
    current = step.version;
  }
  // The version read at the start if no step ran, otherwise that of the last committed step: 11
  // for a new database with the full list, 0 for a new database with an empty one. A result above
  // the highest version in `steps` means the database was migrated with a longer list. That is not
  // an error here, so a caller can tell it just by comparing this number.
  return current;
}

}  // namespace mirvest::service::db
