/*
 * Checks that the facility table routes each name the page can call to the right collaborator and
 * turns the outcome into a CallResult. The fixture builds one table over a recording window, an
 * autostart entry in a temporary folder and a notifier without a bus, so neither a display nor a
 * desktop service is needed. A test goes through call, which dispatches a name with JSON
 * arguments, and then inspects the reply and whatever the collaborator recorded. Failures are
 * compared by their exact text, since that text goes back in the reply.
 */
#include "facilities/facility_table.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <optional>

namespace mirvest::host::facilities {
namespace {

// Records which operation each facility name reached.
class RecordingWindow : public WindowOps {
 public:
  bool is_maximized() const override { return maximized; }
  bool is_minimized() const override { return minimized; }
  bool is_focused() const override { return focused; }
  bool is_visible() const override { return visible; }
  void toggle_maximize() override { calls << "toggle_maximize"; }
  void minimize() override { calls << "minimize"; }
  void unminimize() override { calls << "unminimize"; }
  void show_window() override { calls << "show_window"; }
  void set_focus() override { calls << "set_focus"; }
  void request_close() override { calls << "request_close"; }
  void start_dragging() override { calls << "start_dragging"; }
  void request_user_attention() override { calls << "request_user_attention"; }

  // Maximized and minimized hold opposite values, so a table that mixed up these two queries would
  // fail.
  bool maximized = true;
  bool minimized = false;
  bool focused = false;
  bool visible = true;
  // Holds the operations in call order; the state queries above are not recorded.
  QStringList calls;
};

class FacilityTableTest : public ::testing::Test {
 protected:
  bridge::CallResult call(const QString& name, const QJsonObject& args = {}) {
    std::optional<bridge::CallResult> result;
    table_.dispatch(name, args, [&](bridge::CallResult r) { result = std::move(r); });
    EXPECT_TRUE(result.has_value()) << name.toStdString();
    return result.value_or(bridge::CallResult::failure(QStringLiteral("no reply")));
  }

  QTemporaryDir config_;
  RecordingWindow window_;
  // Writes its entry below config_, which is why that folder is declared first and is new for each
  // test.
  Autostart autostart_{config_.path(), QStringLiteral("/usr/bin/mirvest")};
  // Filled by the emit callback given to the table, in the order the events were sent.
  std::vector<std::pair<QString, QJsonValue>> events_;
  SecretStore secrets_{QStringLiteral("com.zuno.mirvest.tests")};
  // No bus at this name: notifications answer "denied" and fail to show.
  DesktopNotifications notifications_{QDBusConnection(QStringLiteral("no-bus")),
                                      QStringLiteral("Mirvest"), QStringLiteral("mirvest")};
  // The tests run without a display: every shortcut is refused as unavailable.
  std::unique_ptr<GlobalShortcuts> shortcuts_ = make_global_shortcuts();
  // Members are initialised in declaration order, so the table comes last: its initialiser uses
  // the members above and dereferences shortcuts_.
  bridge::CallTable table_ = make_facility_table({
      window_,
      autostart_,
      {QStringLiteral("mirvest://auth?code=1"), QStringLiteral("mirvest://invite/x")},
      [this](const QString& name, const QJsonValue& payload) {
        events_.push_back({name, payload});
      },
      secrets_,
      notifications_,
      *shortcuts_,
  });
};

TEST_F(FacilityTableTest, WindowOperationsReachTheirOperation) {
  const std::vector<std::pair<QString, QString>> cases{
      {"window.toggleMaximize", "toggle_maximize"},
      {"window.minimize", "minimize"},
      {"window.unminimize", "unminimize"},
      {"window.show", "show_window"},
      {"window.setFocus", "set_focus"},
      {"window.close", "request_close"},
      {"window.startDragging", "start_dragging"},
      {"window.requestUserAttention", "request_user_attention"},
  };
  for (const auto& [name, operation] : cases) {
    // Cleared for each case, so that the one-element comparison below proves that the name reached
    // this operation and no other, and reached it once.
    window_.calls.clear();
    const auto result = call(name);
    EXPECT_TRUE(result.ok) << name.toStdString();
    // An operation with nothing to report succeeds with a null value; the queries below answer
    // with a boolean.
    EXPECT_TRUE(result.value.isNull()) << name.toStdString();
    EXPECT_EQ(window_.calls, QStringList{operation}) << name.toStdString();
  }
  EXPECT_EQ(call(QStringLiteral("window.isMaximized")).value, QJsonValue(true));
  EXPECT_EQ(call(QStringLiteral("window.isMinimized")).value, QJsonValue(false));
  EXPECT_EQ(call(QStringLiteral("window.isFocused")).value, QJsonValue(false));
  EXPECT_EQ(call(QStringLiteral("window.isVisible")).value, QJsonValue(true));
}

// Without a notification service the page is told "denied" and a show fails; the arguments are
// checked before the service is asked.
TEST_F(FacilityTableTest, NotificationsWithoutAService) {
  // The two calls differ in form: the first answers with a boolean, the second with a word.
  EXPECT_EQ(call(QStringLiteral("notification.isPermissionGranted")).value, QJsonValue(false));
  EXPECT_EQ(call(QStringLiteral("notification.requestPermission")).value, QJsonValue("denied"));
  const QJsonObject types{
      {"types",
       QJsonArray{QJsonObject{
           {"id", "mirvest-notification-actions"},
           {"actions", QJsonArray{QJsonObject{{"id", "open-notification"}, {"title", "Aç"}}}}}}}};
  // Registering action types succeeds without a service, since no notification is sent at this
  // point.
  EXPECT_TRUE(call(QStringLiteral("notification.registerActionTypes"), types).ok);
  // Both kinds of bad argument get the same text: a types value that is not an array, and a
  // notification without a title.
  const std::vector<std::pair<const char*, QJsonObject>> cases{
      {"notification.registerActionTypes", {{"types", "x"}}},
      {"notification.show", {{"body", "no title"}}},
  };
  for (const auto& [name, args] : cases) {
    const auto result = call(QString::fromLatin1(name), args);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.error, QStringLiteral("Geçersiz bildirim.")) << name;
  }
  // These arguments are valid, so the call gets past the check and fails at the service. The
  // different error text shows which of the two steps refused it.
  const auto shown = call(QStringLiteral("notification.show"), {{"title", "Bora"}, {"body", "x"}});
  EXPECT_FALSE(shown.ok);
  EXPECT_EQ(shown.error, QStringLiteral("Bildirim gösterilemedi."));
}

TEST_F(FacilityTableTest, UnknownFacility) {
  // Names are matched whole and with their case, so Window.minimize is unknown although
  // window.minimize exists. An empty name gets the same ordinary failure.
  for (const char* name : {"window.fly", "Window.minimize", "", "open_external_url"}) {
    const auto result = call(QString::fromLatin1(name));
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.error, "Bilinmeyen işlem.") << name;
  }
}

// The three names share one Autostart, so each query has to reflect the enable or disable just
// before it. The first answer is false because the folder starts out empty.
TEST_F(FacilityTableTest, LaunchAtLogin) {
  EXPECT_EQ(call(QStringLiteral("autostart.isEnabled")).value, QJsonValue(false));
  EXPECT_TRUE(call(QStringLiteral("autostart.enable")).ok);
  EXPECT_EQ(call(QStringLiteral("autostart.isEnabled")).value, QJsonValue(true));
  EXPECT_TRUE(call(QStringLiteral("autostart.disable")).ok);
  EXPECT_EQ(call(QStringLiteral("autostart.isEnabled")).value, QJsonValue(false));
}

// The links given when the table was built come back as an array, in the same order and with the
// query part intact.
TEST_F(FacilityTableTest, DeepLinksOfTheStart) {
  EXPECT_EQ(call(QStringLiteral("deepLink.getCurrent")).value,
            QJsonValue(QJsonArray{"mirvest://auth?code=1", "mirvest://invite/x"}));
}

TEST_F(FacilityTableTest, EmittedEventsGoBackOutWithTheirPayload) {
  const QJsonObject payload{{"kind", "logout"}};
  EXPECT_TRUE(
      call(QStringLiteral("event.emit"), {{"event", "mirvest://tray-action"}, {"payload", payload}})
          .ok);
  // The payload is optional: an event with a name alone is still sent on.
  EXPECT_TRUE(call(QStringLiteral("event.emit"), {{"event", "x"}}).ok);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].first, "mirvest://tray-action");
  EXPECT_EQ(events_[0].second, QJsonValue(payload));
  EXPECT_EQ(events_[1].first, "x");

  // A missing name is refused before the callback runs, so the count below stays at two.
  const auto nameless = call(QStringLiteral("event.emit"), {{"payload", 1}});
  EXPECT_FALSE(nameless.ok);
  EXPECT_EQ(nameless.error, "Geçersiz olay adı.");
  EXPECT_EQ(events_.size(), 2u);
}

// Answered at once, before any keychain job exists: no keyring is needed to see it.
TEST_F(FacilityTableTest, MalformedSecretWritesNeverReachTheKeyring) {
  // 64 * 1024 is 65,536, so this token is one character longer than that, at 65,537.
  const QString too_long(64 * 1024 + 1, u'x');
  // Both tokens are required and both must be strings: numbers, booleans, arrays and objects are
  // refused, not converted. The last case has the right types and fails on length alone.
  const std::vector<QJsonObject> cases{
      {},
      {{"accessToken", "a"}},
      {{"refreshToken", "r"}},
      {{"accessToken", 1}, {"refreshToken", "r"}},
      {{"accessToken", "a"}, {"refreshToken", QJsonObject{{"token", "r"}}}},
      {{"accessToken", QJsonArray{"a"}}, {"refreshToken", QJsonValue::Null}},
      {{"accessToken", true}, {"refreshToken", false}},
      {{"accessToken", too_long}, {"refreshToken", "r"}},
  };
  // Numbers the cases in failure messages, because several of them would be hard to tell apart by
  // their arguments and one is far too long to print.
  int index = 0;
  for (const QJsonObject& args : cases) {
    const auto result = call(QStringLiteral("secrets.write"), args);
    EXPECT_FALSE(result.ok) << "case " << index;
    EXPECT_EQ(result.error, "Geçersiz oturum belirteçleri.") << "case " << index;
    ++index;
  }
}

}  // namespace
}  // namespace mirvest::host::facilities
