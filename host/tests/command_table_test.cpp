/*
 * Tests the commands the page can call, mostly through the same host object it talks to. A call
 * goes in with an id, a name and JSON text, and comes back as a reply signal that the tests
 * record. The cases are rejections, which need neither network nor browser. The last tests go
 * below that object, to the JSON conversion and to a table dispatched directly.
 */
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QThreadPool>
#include <optional>

#include "bridge/host_object.h"
#include "bridge/json_text.h"
#include "facilities/facility_table.h"
#include "test_support.h"

namespace mirvest::host::commands {
namespace {

// One reply signal as received; the payload is kept as raw JSON text, so quotes are part of what
// is compared.
struct Reply {
  int call_id;
  bool ok;
  QString payload_json;
};

class CommandTableTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the pool and the context exist
  // before the table made from them and outlast it.
  QThreadPool pool_;
  QObject context_;
  bridge::CallTable commands_ = make_command_table({pool_, context_});
  // Has no entries, only the text it answers to unknown names, so each facility call ends in that
  // rejection.
  bridge::CallTable no_facilities_{QStringLiteral("Bilinmeyen işlem.")};
};

// A command added or removed must be changed here too. The names are sorted first, so the expected
// list has to stay in alphabetical order.
TEST_F(CommandTableTest, KnowsExactlyTheSixCommands) {
  QStringList names = commands_.names();
  names.sort();
  EXPECT_EQ(names, QStringList({"check_for_app_update", "download_attachment_to_path",
                                "install_app_update", "open_external_url", "sync_tray_menu_state",
                                "upload_presigned_post"}));
}

// Through the object the page talks to: the reply carries the call id and the failure text as
// a JSON string.
TEST_F(CommandTableTest, PageGetsRejectionsForUnknownCommandsAndBadArguments) {
  bridge::HostObject host(commands_, no_facilities_);
  std::vector<Reply> replies;
  // Connected before the first call, because these rejections are emitted while invoke is still
  // running.
  QObject::connect(&host, &bridge::HostObject::reply, [&](int id, bool ok, const QString& json) {
    replies.push_back({id, ok, json});
  });

  const std::vector<std::pair<QString, QString>> cases{
      {"no_such_command", "\"Bilinmeyen komut.\""},
      {"OPEN_EXTERNAL_URL", "\"Bilinmeyen komut.\""},
      {"", "\"Bilinmeyen komut.\""},
      {"download_attachment_to_path", "\"Geçersiz dosya bağlantısı.\""},
      {"upload_presigned_post", "\"Geçersiz yükleme bağlantısı.\""},
      // This table was built without a tray.
      {"sync_tray_menu_state", "\"Tray menüsü güncellenemedi.\""},
  };
  int id = 100;
  for (const auto& [command, expected] : cases) {
    host.invoke(++id, command, QStringLiteral("{}"));
    // Exactly one reply per call: the first call has id 101 and must leave one entry, the second
    // 102 and two. A fatal check, since back() on an empty vector is undefined.
    ASSERT_EQ(replies.size(), size_t(id - 100)) << command.toStdString();
    EXPECT_EQ(replies.back().call_id, id);
    EXPECT_FALSE(replies.back().ok);
    EXPECT_EQ(replies.back().payload_json, expected) << command.toStdString();
  }
  // The arguments are not even JSON, yet the answer is about the unknown name.
  host.facility(7, QStringLiteral("window.fly"), QStringLiteral("not json"));
  EXPECT_EQ(replies.back().call_id, 7);
  EXPECT_EQ(replies.back().payload_json, "\"Bilinmeyen işlem.\"");
}

// Nothing is waited for, so the reply must be there when invoke returns. The first URL is well
// formed but has a scheme that is not allowed; the second call has no URL at all, and each gets
// its own message.
TEST_F(CommandTableTest, OpenExternalUrlRejectsBeforeStartingAnything) {
  bridge::HostObject host(commands_, no_facilities_);
  std::optional<Reply> reply;
  QObject::connect(&host, &bridge::HostObject::reply, [&](int id, bool ok, const QString& json) {
    reply = Reply{id, ok, json};
  });
  host.invoke(1, QStringLiteral("open_external_url"), QStringLiteral(R"({"url":"mailto:a@b.c"})"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->payload_json, "\"Yalnızca http veya https bağlantıları açılabilir.\"");
  // Cleared so that the first answer cannot pass for the second.
  reply.reset();
  host.invoke(2, QStringLiteral("open_external_url"), QStringLiteral("{}"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->payload_json, "\"Geçersiz bağlantı.\"");
}

// Null and undefined both travel as "null", because JSON has no undefined. In the other direction,
// text that is no object, whether an array or not JSON at all, gives empty arguments instead of an
// error.
TEST(JsonText, AnyValueTravelsAsText) {
  EXPECT_EQ(bridge::to_json_text(QJsonValue::Null), "null");
  EXPECT_EQ(bridge::to_json_text(QJsonValue::Undefined), "null");
  EXPECT_EQ(bridge::to_json_text(true), "true");
  EXPECT_EQ(bridge::to_json_text(QStringLiteral("a \"b\" ç")), "\"a \\\"b\\\" ç\"");
  EXPECT_EQ(bridge::to_json_text(QJsonObject{{"maximized", false}}), "{\"maximized\":false}");
  EXPECT_TRUE(bridge::arguments_from_json_text(QStringLiteral("[1]")).isEmpty());
  EXPECT_TRUE(bridge::arguments_from_json_text(QStringLiteral("garbage")).isEmpty());
  EXPECT_EQ(bridge::arguments_from_json_text(QStringLiteral(R"({"url":"x"})")).value("url"), "x");
}

// The package manager's install: both update commands say so, and neither asks the network
// (the settings are never read).
TEST(PackageManagedCommands, UpdateCommandsReferToThePackageManager) {
  QThreadPool pool;
  QObject context;
  int settings_read = 0;
  CommandContext commands{pool, context};
  commands.updater_settings = [&] {
    ++settings_read;
    return updater::UpdaterSettings{};
  };
  // The managed pass has to come first: the counter is not reset between passes, so its 0 would
  // otherwise include the reads of the other one.
  for (const bool managed : {true, false}) {
    commands.package_managed = [managed] { return managed; };
    const bridge::CallTable table = make_command_table(commands);
    for (const char* name : {"check_for_app_update", "install_app_update"}) {
      std::optional<bridge::CallResult> result;
      table.dispatch(QString::fromLatin1(name), {}, [&](bridge::CallResult r) { result = r; });
      // The result may arrive after dispatch returns, so the test waits before reading it and
      // before `result`, which the callback writes by reference, goes out of scope.
      ASSERT_TRUE(testing::wait_until([&] { return result.has_value(); })) << name;
      EXPECT_FALSE(result->ok) << name;
      if (managed) {
        EXPECT_EQ(result->error, "Bu kurulum paket yöneticisiyle güncellenir.") << name;
      } else {
        // Not the package manager's: the updater runs (and fails on its empty settings).
        EXPECT_EQ(result->error, "Updater yapılandırması okunamadı.") << name;
      }
    }
    // In the second pass each of the two commands reads the settings once, which makes 2.
    EXPECT_EQ(settings_read, managed ? 0 : 2);
  }
}

}  // namespace
}  // namespace mirvest::host::commands
