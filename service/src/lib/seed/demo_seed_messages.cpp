/*
 * Writes the sample messages: a readable conversation for the demo lounge, and large sets for
 * measuring. Authors, texts, replies and reactions come from arithmetic on the loop counters
 * rather than from random numbers, so each run builds the same data. Seeded ids are hashes of
 * names, which lets seed_bench_archive work out the ids of users that seed_bench created. Every
 * seed looks for its own earlier result first and writes everything in one transaction, so what it
 * finds there is a finished set.
 */
#include "seed/demo_seed_messages.h"

#include <QDateTime>
#include <QUuid>

#include "db/transaction.h"

namespace mirvest::service::seed {
namespace {

using common::fail;

// Ids derived from names, so a seed gives the same ids on every machine.
const QUuid kNamespace =
    QUuid::fromString(QStringLiteral("{7d9b1c32-51a4-4f0e-9a57-3f3f6a1d2e10}"));
// A version 5 UUID is a hash of namespace and name, so the same name gives the same id in every
// run. Names must therefore be unique within a table. Changing the scheme for "bench0" and its
// like would break the author ids in seed_bench_archive.
QString seeded_id(const QString& name) {
  return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces);
}

// A fixed start, so times are the same on every run: 2026-01-05 09:00 UTC.
constexpr qint64 kDemoStart = 1767603600;

// Chosen by index modulo the array's size, so lines can be added freely, though that shifts which
// message gets which text.
const char* const kLines[] = {
    "Good morning everyone!",
    "Has anyone tried the new voice channels yet?",
    "The release notes are up, take a look when you have a minute.",
    "I pushed the fix for the login loop, please test it.",
    "Coffee break in ten minutes?",
    "That link preview looks great now: https://example.com/mirvest",
    "Can someone review my pull request?",
    "Reminder: community call on Thursday.",
    "The dark theme is so much easier on the eyes.",
    "I found a typo in the onboarding text.",
    "Who is up for a game tonight?",
    "Thanks for the help yesterday!",
    "Pinned the meeting notes in announcements.",
    "Does search work with partial words?",
    "Lunch recommendations near the office?",
    "The build is green again.",
    "New emoji pack coming soon.",
    "I'll be away on Friday.",
    "Welcome to the lounge!",
    "Let's keep this channel on topic, please.",
};

struct Author {
  QString id;
  QString name;
};

}  // namespace

common::Status<QString> seed_demo_messages(SeedDependencies d) {
  QList<Author> authors;
  // The order matters: index 0 is ada, who owns the lounge, and index 1 is bora, and these two
  // write in the staff channels. If one of the five is missing, nothing is written and the seed
  // counts as done.
  for (const char* name : {"ada", "bora", "cem", "deniz", "elif"}) {
    auto user = d.users.find_by_username(QString::fromLatin1(name));
    if (!user) return fail(user.error().text);
    if (!user->has_value()) return common::done;
    authors.append({(*user)->id, QString::fromLatin1(name)});
  }
  auto servers = d.servers.servers_of(authors[0].id);
  if (!servers) return fail(servers.error().text);
  QString server_id;
  for (const auto& server : *servers) {
    if (server.name == u"Mirvest Lounge" && server.owner_id == authors[0].id) server_id = server.id;
  }
  if (server_id.isEmpty()) return common::done;
  // The sort fixes each channel's number c, which decides authors, texts and times below. Without
  // it these could differ between runs.
  auto channels = d.database.exec(
      "SELECT id, name FROM channels WHERE server_id = ? AND type = 'text' ORDER BY name",
      {server_id});
  if (!channels) return fail(channels.error().text);
  QList<QPair<QString, QString>> text_channels;
  while (channels->next()) {
    text_channels.append({channels->value(0).toString(), channels->value(1).toString()});
  }
  auto existing = d.database.exec(
      "SELECT COUNT(*) FROM messages m JOIN channels c ON c.id = m.channel_id WHERE c.server_id = "
      "?",
      {server_id});
  if (!existing) return fail(existing.error().text);
  // A single message in any of the server's channels is enough to skip the seeding, even one
  // written by a user.
  if (existing->next() && existing->value(0).toInt() > 0) return common::done;

  db::Transaction transaction(d.database);
  const auto insert = [&](const QString& id, const QString& channel, const QString& author,
                          const QString& content, const QVariant& reply_to,
                          qint64 at) -> common::Status<QString> {
    auto added = d.database.exec(
        "INSERT INTO messages (id, channel_id, author_id, content, reply_to_id, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {id, channel, author, content, reply_to, at});
    if (!added) return fail(added.error().text);
    return common::done;
  };
  const char* const emojis[] = {"👍", "🎉", "🔥", "😂", "🚀"};
  constexpr int kPerChannel = 90;
  for (qsizetype c = 0; c < text_channels.size(); ++c) {
    const auto& [channel_id, channel_name] = text_channels[c];
    // Only moderators write in the moderators' channel and announcements.
    const bool staff_only = channel_name == u"moderators" || channel_name == u"announcements";
    QStringList ids;
    for (int i = 0; i < kPerChannel; ++i) {
      const QString id = seeded_id(channel_name + QString::number(i));
      // In channel 0 the messages 0 to 4 get the authors 0, 2, 4, 1 and 3, and then the round
      // repeats. The c * 3 makes each following channel start with another author.
      const int pick = (i * 7 + static_cast<int>(c) * 3) % authors.size();
      const Author& author = staff_only ? authors[(i % 2 == 0) ? 0 : 1] : authors[pick];
      QString content = QString::fromUtf8(kLines[(i + c * 5) % std::size(kLines)]);
      if (i % 11 == 3) {
        const Author& mentioned = authors[(pick + 1) % authors.size()];
        content = QStringLiteral("<@%1> what do you think?").arg(mentioned.id);
      }
      QVariant reply;
      // Replies go to the message two before: at i = 5 the list holds the ids 0 to 4, and the
      // reply points at number 3.
      if (i % 9 == 5 && !ids.isEmpty()) reply = ids[ids.size() - 2 < 0 ? 0 : ids.size() - 2];
      // Messages are 97 seconds apart and the channels follow one another: channel 1 starts 90 *
      // 97 = 8730 seconds after channel 0. The result is in milliseconds.
      const qint64 at = (kDemoStart + (static_cast<qint64>(c) * kPerChannel + i) * 97) * 1000;
      if (auto added = insert(id, channel_id, author.id, content, reply, at); !added) return added;
      ids.append(id);
      if (i % 6 == 0) {
        // Every sixth message gets one to three reactions: one at i = 0, two at 6, three at 12,
        // and one again at 18.
        for (int r = 0; r <= (i / 6) % 3; ++r) {
          const QString emoji = QString::fromUtf8(emojis[(i + r) % std::size(emojis)]);
          // Each r gives a different user, starting with the one after pick, and a different
          // emoji. The reaction comes 30 seconds after the message.
          auto reacted = d.database.exec(
              "INSERT OR IGNORE INTO message_reactions (message_id, user_id, emoji_key, "
              "unicode_emoji, created_at) VALUES (?, ?, ?, ?, ?)",
              {id, authors[(pick + r + 1) % authors.size()].id, "u:" + emoji, emoji, at + 30'000});
          if (!reacted) return fail(reacted.error().text);
        }
      }
    }
    // Pins the third message ten minutes after it was written; kPerChannel must stay at 3 or more
    // for ids[2] to exist.
    auto pinned = d.database.exec(
        "UPDATE messages SET pinned_at = created_at + 600000 WHERE id = ?", {ids[2]});
    if (!pinned) return fail(pinned.error().text);
  }
  if (auto committed = transaction.commit(); !committed) return fail(committed.error().text);
  return common::done;
}

// Makes 1000 members, 200 text channels and 100000 messages in one server. The user bench0 marks
// the set as present.
common::Status<QString> seed_bench(SeedDependencies d) {
  constexpr int kMembers = 1000;
  constexpr int kChannels = 200;
  constexpr int kMessages = 100000;
  auto present = d.users.find_by_username(QStringLiteral("bench0"));
  if (!present) return fail(present.error().text);
  if (present->has_value()) return common::done;
  // One hash for every account: hashing a thousand passwords would be the slowest part.
  auto hash = d.hasher.hash_now(QStringLiteral("bench-password"));
  if (!hash) return fail(QStringLiteral("cannot hash the bench password"));
  auto documents = d.legal.documents();
  if (!documents) return fail(documents.error().text);

  // One commit for everything spares a commit for each of over a hundred thousand rows. It also
  // makes bench0 a sound marker, as that user is stored only together with all the rest.
  db::Transaction transaction(d.database);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  QStringList users;
  for (int i = 0; i < kMembers; ++i) {
    const QString name = QStringLiteral("bench%1").arg(i);
    const QString id = seeded_id(name);
    // Inserted directly, because the id has to be the seeded one.
    auto added = d.database.exec(
        "INSERT INTO users (id, username, email, display_name, password_hash, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {id, name, name + "@bench.test", QStringLiteral("Bench %1").arg(i), *hash, now});
    if (!added) return fail(added.error().text);
    QList<legal::Acceptance> acceptances;
    for (const auto& document : *documents) acceptances.append({document.slug, document.version});
    if (auto recorded = d.legal.record(id, acceptances); !recorded) {
      return fail(recorded.error().text);
    }
    users.append(id);
  }
  auto server = d.servers.add_server(users[0], QStringLiteral("Bench Community"));
  if (!server) return fail(server.error().text);
  // Starts at 1, as users[0] already owns the server.
  for (int i = 1; i < kMembers; ++i) {
    if (auto added = d.servers.add_member(*server, users[i]); !added) {
      return fail(added.error().text);
    }
  }
  auto categories = d.servers.categories_json(*server);
  if (!categories) return fail(categories.error().text);
  const QString category = categories->at(0).toObject().value("id").toString();
  QStringList channels;
  auto general =
      d.database.exec("SELECT id FROM channels WHERE server_id = ? AND type = 'text'", {*server});
  if (!general) return fail(general.error().text);
  while (general->next()) channels.append(general->value(0).toString());
  // Text channels that came with the new server count towards the 200. If there is one, the loop
  // creates bench-1 to bench-199.
  while (channels.size() < kChannels) {
    auto channel = d.servers.create_channel(
        *server, category, QStringLiteral("bench-%1").arg(channels.size()), "text");
    if (!channel) return fail(channel.error().text);
    channels.append(*channel);
  }
  // Each channel gets 500 messages and each member writes 100. Within one channel the author moves
  // by 1400 % 1000 = 400 from message to message, so channel 0 has just the members 0, 400, 800,
  // 200 and 600. Times run one second apart and end a second before now.
  for (int i = 0; i < kMessages; ++i) {
    auto added = d.database.exec(
        "INSERT INTO messages (id, channel_id, author_id, content, created_at) "
        "VALUES (?, ?, ?, ?, ?)",
        {seeded_id(QStringLiteral("bench-message-%1").arg(i)), channels[i % kChannels],
         users[(i * 7) % kMembers], QStringLiteral("Bench message number %1").arg(i),
         now - (kMessages - i) * 1000});
    if (!added) return fail(added.error().text);
  }
  if (auto committed = transaction.commit(); !committed) return fail(committed.error().text);
  return common::done;
}

common::Status<QString> seed_bench_archive(SeedDependencies d) {
  constexpr int kMessages = 60000;
  constexpr int kAuthors = 50;
  // Returns at once when the bench set exists; otherwise the archive would have no server and no
  // authors.
  if (auto bench = seed_bench(d); !bench) return bench;
  auto present =
      d.database.exec("SELECT id FROM channels WHERE name = ?", {QStringLiteral("bench-archive")});
  if (!present) return fail(present.error().text);
  if (present->next()) return common::done;
  // Ends the read, so that its statement is not still active while the transaction below writes.
  present->finish();
  auto server =
      d.database.exec("SELECT id FROM servers WHERE name = ?", {QStringLiteral("Bench Community")});
  if (!server) return fail(server.error().text);
  // Possible when bench0 exists, so that seed_bench did nothing, but the server has since been
  // renamed or deleted.
  if (!server->next()) return fail(QStringLiteral("the bench community is missing"));
  const QString server_id = server->value(0).toString();
  server->finish();
  auto categories = d.servers.categories_json(server_id);
  if (!categories) return fail(categories.error().text);
  const QString category = categories->at(0).toObject().value("id").toString();

  // Channel and messages are committed together, so the channel's name is enough to tell that the
  // archive is complete.
  db::Transaction transaction(d.database);
  auto channel =
      d.servers.create_channel(server_id, category, QStringLiteral("bench-archive"), "text");
  if (!channel) return fail(channel.error().text);
  // Fifty topics, so that a topic word is held by one message in fifty and "entry <n> " by one.
  static const char* const kTopics[] = {
      "apples",   "bridges", "cobalt",    "dunes",   "embers",   "ferns",    "glaciers",
      "harbours", "islands", "junipers",  "kettles", "lanterns", "meadows",  "nebulae",
      "orchards", "pebbles", "quarries",  "rivers",  "saplings", "thistles", "umbrellas",
      "valleys",  "willows", "xylems",    "yarrows", "zeniths",  "anchors",  "beacons",
      "canyons",  "deltas",  "estuaries", "fjords",  "geysers",  "hollows",  "inlets",
      "jetties",  "knolls",  "lagoons",   "marshes", "narrows",  "oases",    "prairies",
      "quays",    "reefs",   "shoals",    "tundras", "uplands",  "vales",    "wharves",
      "yards"};
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0; i < kMessages; ++i) {
    // Works out the user's id from the name instead of looking it up. Since 7 and 50 share no
    // factor, all of bench0 to bench49 write, and each topic has a single author: "bridges", at i
    // = 1, 51, 101 and so on, is always bench7.
    const QString author = seeded_id(QStringLiteral("bench%1").arg((i * 7) % kAuthors));
    auto added = d.database.exec(
        "INSERT INTO messages (id, channel_id, author_id, content, created_at) "
        "VALUES (?, ?, ?, ?, ?)",
        {seeded_id(QStringLiteral("bench-archive-%1").arg(i)), *channel, author,
         QStringLiteral("Archive entry %1 about %2").arg(i).arg(QLatin1String(kTopics[i % 50])),
         now - (kMessages - i) * 1000});
    if (!added) return fail(added.error().text);
  }
  if (auto committed = transaction.commit(); !committed) return fail(committed.error().text);
  return common::done;
}

}  // namespace mirvest::service::seed
