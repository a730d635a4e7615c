/*
 * Adds a second demo server owned by deniz, with roles, channels, rules and an invite, then gives
 * both demo servers their custom emojis. Control starts in `seed_demo_servers`, which runs
 * `seed_lab` first so that the lookup after it can find the new server. A server counts as present
 * when its owner and name match, and an emoji when its name is taken on that server, so a repeated
 * run skips what it finds. The server is built in one transaction, the emojis one by one after it.
 * Their pictures are drawn and encoded as PNG in memory.
 */
#include "seed/demo_seed_servers.h"

#include <QUuid>
#include <QtEndian>
#include <cmath>

#include "db/transaction.h"
#include "emojis/emoji_routes.h"

namespace mirvest::service::seed {
namespace {

using servers::bit;
using servers::NewRole;
using servers::Override;
using servers::OverrideTarget;
using servers::Permission;

// Together with the owner, the name marks the lab as already seeded: after a change here the next
// run would add a second lab beside the old one.
constexpr const char* kLabName = "Deep Circuit Lab";
// Looked up under ada's account and not created here, so it must match the name the lounge was
// made with.
constexpr const char* kLoungeName = "Mirvest Lounge";
constexpr const char* kLabInvite = "DeepCircuit";
// Emojis are stamped with a fixed time so that two seeded databases look alike.
constexpr qint64 kSeedTime = 1'750'000'000'000;  // milliseconds

// The reflected CRC-32 that PNG asks for. `0u - (crc & 1u)` is all ones when the low bit is set
// and zero otherwise, so the polynomial is mixed in without a branch.
quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : data) {
    crc ^= static_cast<unsigned char>(byte);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length field counts `data` alone, while the checksum covers type and data. An empty IEND
// chunk is thus 12 bytes: a zero length, the four letters, and the checksum AE 42 60 82.
QByteArray chunk(const char* type, const QByteArray& data) {
  QByteArray body = QByteArray(type, 4) + data;
  QByteArray out(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
  out += body;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(crc32(body), crc.data());
  return out + crc;
}

// A 32 × 32 picture: a disc of `rgb` with a lighter ring, transparent around it.
QByteArray emoji_png(quint32 rgb) {
  constexpr int kSize = 32;
  QByteArray pixels;
  // A row is one filter byte and 32 pixels of four bytes, so the buffer ends up at 32 × 129 =
  // 4,128 bytes. A decoder relies on that exact size.
  for (int y = 0; y < kSize; ++y) {
    pixels.append('\0');  // no filter
    for (int x = 0; x < kSize; ++x) {
      // The centre lies between pixels 15 and 16, which keeps the disc symmetric. In row 15, x = 0
      // is about 15.51 away and falls outside, x = 1 is about 14.51 away and falls inside.
      const double dx = x - 15.5;
      const double dy = y - 15.5;
      const double distance = std::sqrt(dx * dx + dy * dy);
      const bool inside = distance <= 15;
      const bool ring = distance > 6 && distance <= 9;
      const auto channel = [&](int shift) {
        const int value = (rgb >> shift) & 0xFF;
        // The ring goes halfway to white: 0xF1 is 241, and 241 + 14 / 2 gives 248. The result
        // cannot pass 255.
        return static_cast<char>(ring ? value + (255 - value) / 2 : value);
      };
      pixels.append(channel(16));
      pixels.append(channel(8));
      pixels.append(channel(0));
      pixels.append(static_cast<char>(inside ? 255 : 0));
    }
  }
  // The three bytes not set below stay zero, which in PNG means deflate, the standard filters and
  // no interlacing.
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(kSize, header.data());
  qToBigEndian<quint32>(kSize, header.data() + 4);
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  // qCompress puts a four-byte length before the zlib stream.
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
         chunk("IDAT", qCompress(pixels, 9).mid(4)) + chunk("IEND", {});
}

QString fail_text(const db::DbError& error) { return error.text; }

// Gives an empty optional both when the owner has no account and when no server matches; a failed
// read is an error instead. The owner check matters because the list can hold servers that belong
// to someone else, and one of those may carry the same name.
db::DbResult<std::optional<QString>> server_named(SeedDependencies& d, const QString& owner,
                                                  const QString& name) {
  MIRVEST_TRY(user, d.users.find_by_username(owner));
  if (!user->has_value()) return std::optional<QString>();
  MIRVEST_TRY(list, d.servers.servers_of((*user)->id));
  for (const servers::ServerRecord& server : *list) {
    if (server.name == name && server.owner_id == (*user)->id) {
      return std::optional<QString>(server.id);
    }
  }
  return std::optional<QString>();
}

struct DemoEmoji {
  const char* name;
  quint32 rgb;
};

// Runs without a transaction of its own: if a later emoji fails, the earlier ones are found by
// name and skipped on the next run.
common::Status<QString> add_emojis(SeedDependencies& d, const QString& server_id,
                                   const QString& creator_id,
                                   std::initializer_list<DemoEmoji> emojis) {
  for (const DemoEmoji& emoji : emojis) {
    // The name is compared without regard to ASCII case, so an existing "Wave" keeps "wave" from
    // being added.
    auto existing = d.database.exec(
        "SELECT 1 FROM custom_emojis WHERE server_id = ? AND name = ? COLLATE NOCASE",
        {server_id, QString::fromLatin1(emoji.name)});
    if (!existing) return common::fail(fail_text(existing.error()));
    if (existing->next()) continue;
    // The picture travels inside the row as a data URL, so nothing has to be uploaded or served
    // for it.
    const QString url = QStringLiteral("data:image/png;base64,") +
                        QString::fromLatin1(emoji_png(emoji.rgb).toBase64());
    auto added = emojis::insert_emoji(d.database, server_id, QString::fromLatin1(emoji.name),
                                      QStringLiteral("seed/emojis/") + emoji.name, url, false,
                                      creator_id, kSeedTime);
    if (!added) return common::fail(fail_text(added.error()));
  }
  return common::done;
}

// Succeeds without doing anything when the lab exists or deniz has no account, so the caller must
// look the lab up again and not assume it is there.
common::Status<QString> seed_lab(SeedDependencies& d) {
  auto existing = server_named(d, "deniz", kLabName);
  if (!existing) return common::fail(fail_text(existing.error()));
  if (existing->has_value()) return common::done;
  auto owner = d.users.find_by_username("deniz");
  if (!owner) return common::fail(fail_text(owner.error()));
  if (!owner->has_value()) return common::done;

  // The lab's existence is what the next run checks, so its roles, members, channels, rules and
  // invite have to arrive in one commit. A half-built lab would be taken for a finished one.
  db::Transaction transaction(d.database);
  auto id = d.servers.add_server((*owner)->id, kLabName);
  if (!id) return common::fail(fail_text(id.error()));
  // Roles made later rank higher.
  auto interns =
      d.servers.create_role(*id, NewRole{"Interns", QStringLiteral("#95A5A6"), 0, false, false});
  if (!interns) return common::fail(fail_text(interns.error()));
  auto engineers = d.servers.create_role(
      *id, NewRole{"Engineers", QStringLiteral("#3498DB"),
                   bit(Permission::CreateChannels) | bit(Permission::EditChannels) |
                       bit(Permission::ManageChannelOrder) | bit(Permission::ManageCustomEmoji) |
                       bit(Permission::MoveMembers) | bit(Permission::MuteMembers) |
                       bit(Permission::ManageInvites),
                   true, true});
  if (!engineers) return common::fail(fail_text(engineers.error()));

  // ada, bora and cem are left out: the lounge stays their only server, and the lab's invite
  // shows the join flow.
  const QHash<QString, QString> roles{{"elif", *engineers}};
  // An account that is missing is skipped and does not fail the seed. A name listed here but not
  // in `roles` would join without an extra role.
  for (const char* name : {"elif"}) {
    auto user = d.users.find_by_username(QString::fromLatin1(name));
    if (!user) return common::fail(fail_text(user.error()));
    if (!user->has_value()) continue;
    if (auto added = d.servers.add_member(*id, (*user)->id); !added) {
      return common::fail(fail_text(added.error()));
    }
    if (roles.contains(name)) {
      if (auto assigned = d.servers.assign_role(*id, (*user)->id, roles[name]); !assigned) {
        return common::fail(fail_text(assigned.error()));
      }
    }
  }

  // The channels below are filed by position: the new server must already have at least two
  // categories, the text one first and the voice one second.
  auto categories = d.servers.categories_json(*id);
  if (!categories) return common::fail(fail_text(categories.error()));
  const QString text_category = categories->at(0).toObject().value("id").toString();
  const QString voice_category = categories->at(1).toObject().value("id").toString();
  auto workshop = d.servers.create_category(*id, "Workshop");
  if (!workshop) return common::fail(fail_text(workshop.error()));

  struct DemoChannel {
    QString category;
    const char* name;
    const char* type;
    const char* topic;
  };
  const QList<DemoChannel> channels{
      {text_category, "rules", "text", "Read before you solder"},
      {*workshop, "hardware", "text", "Boards, scopes and parts"},
      {*workshop, "firmware", "text", "Bootloaders and builds"},
      {voice_category, "Lab Bench", "voice", nullptr},
      {voice_category, "Quiet Room", "voice", nullptr},
  };
  // Keyed by channel name for the rules below, so the names in `channels` must differ; a repeated
  // one would replace the earlier id.
  QHash<QString, QString> made;
  for (const DemoChannel& channel : channels) {
    auto channel_id = d.servers.create_channel(
        *id, channel.category, channel.name, channel.type,
        channel.topic ? std::optional<QString>(channel.topic) : std::nullopt);
    if (!channel_id) return common::fail(fail_text(channel_id.error()));
    made.insert(channel.name, *channel_id);
  }
  // Both rules allow nothing and deny one permission: everyone loses SendMessages in "rules", and
  // Interns lose Speak in "Quiet Room". The names must match `channels` exactly, since `made[...]`
  // gives an empty id for an unknown one.
  const QList<std::pair<QString, Override>> rules{
      {made["rules"], {OverrideTarget::everyone, {}, {}, 0, bit(Permission::SendMessages)}},
      {made["Quiet Room"], {OverrideTarget::role, *interns, {}, 0, bit(Permission::Speak)}},
  };
  for (const auto& [channel, rule] : rules) {
    if (auto added = d.servers.add_override(*id, {std::nullopt, channel}, rule); !added) {
      return common::fail(fail_text(added.error()));
    }
  }
  // The others come in through a permanent invite with a code that is easy to type.
  if (auto invited = d.database.exec(
          "INSERT INTO server_invites (id, server_id, code, creator_id, created_at) "
          "VALUES (?, ?, ?, ?, ?)",
          {QUuid::createUuid().toString(QUuid::WithoutBraces), *id, QString::fromLatin1(kLabInvite),
           (*owner)->id, kSeedTime});
      !invited) {
    return common::fail(fail_text(invited.error()));
  }
  if (auto committed = transaction.commit(); !committed) {
    return common::fail(fail_text(committed.error()));
  }
  return common::done;
}

}  // namespace

common::Status<QString> seed_demo_servers(SeedDependencies d) {
  if (auto lab = seed_lab(d); !lab) return lab;
  auto lounge = server_named(d, "ada", kLoungeName);
  if (!lounge) return common::fail(fail_text(lounge.error()));
  auto lab = server_named(d, "deniz", kLabName);
  if (!lab) return common::fail(fail_text(lab.error()));
  // Emojis are handled apart from `seed_lab`, so servers that existed before this run get the ones
  // they lack. A missing lounge is skipped, not reported.
  if (lounge->has_value()) {
    auto ada = d.users.find_by_username("ada");
    if (!ada || !ada->has_value()) return common::fail(QStringLiteral("ada is missing"));
    if (auto added = add_emojis(d, **lounge, (*ada)->id,
                                {{"wave", 0xF1C40F}, {"party", 0xE67E22}, {"mirvest", 0x7BD3FF}});
        !added) {
      return added;
    }
  }
  if (lab->has_value()) {
    auto deniz = d.users.find_by_username("deniz");
    if (!deniz || !deniz->has_value()) return common::fail(QStringLiteral("deniz is missing"));
    if (auto added = add_emojis(d, **lab, (*deniz)->id, {{"solder", 0x95A5A6}, {"bug", 0x2ECC71}});
        !added) {
      return added;
    }
  }
  return common::done;
}

}  // namespace mirvest::service::seed
