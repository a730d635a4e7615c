/*
 * Runs DesktopNotifications against a fake org.freedesktop.Notifications service on a bus started
 * for each fixture test. Requests travel from the client connection through the daemon to the
 * fake, which records them; its signals take the same way back and come out as action_invoked.
 * Replies arrive asynchronously, so the fixture's helpers wait for them and return the outcome as
 * an optional. A test calls start_server once the service should exist, after setting the
 * capabilities it needs. The final test reads page arguments from JSON and needs no bus.
 */
#include "facilities/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#include <optional>

#include "test_support.h"

namespace mirvest::host::facilities {

// A notification service on a private bus: records what it was asked and answers like a real
// one, with or without body markup.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  // The arguments of one Notify call, without the replaced id and the timeout, which no test looks
  // at.
  struct Call {
    QString app_name, app_icon, summary, body;
    QStringList actions;
    QVariantMap hints;
  };

  // Without body-markup in this list a body must arrive unescaped. A test that wants markup
  // appends it before the service starts.
  QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
  QList<Call> calls;
  // Notify increments before it returns, so the first notification gets 41 and this field then
  // holds the id handed out last, not the next one.
  uint next_id = 40;

 public slots:
  QStringList GetCapabilities() { return capabilities; }
  // Qt sends the reference parameters as further output values after the return value, so the
  // caller receives four strings in this order.
  QString GetServerInformation(QString& vendor, QString& version, QString& protocol_version) {
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    protocol_version = QStringLiteral("1.2");
    return QStringLiteral("fake");
  }
  // Qt derives the D-Bus signature from the parameter types, so the two unnamed parameters have to
  // stay even though their values are ignored.
  uint Notify(const QString& app_name, uint, const QString& app_icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
    calls.append({app_name, app_icon, summary, body, actions, hints});
    return ++next_id;
  }

 signals:
  void ActionInvoked(uint id, const QString& action_key);
  void NotificationClosed(uint id, uint reason);
};

namespace {

using testing::wait_until;

// A session bus of the test's own, so that neither a developer's desktop nor a missing bus on
// the test machine decides the outcome.
class PrivateBus {
 public:
  // The daemon prints its address as one line once it is listening. If the program is missing or
  // prints nothing within five seconds, the address stays empty and SetUp skips the test.
  PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return;
    process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address")});
    if (!process_.waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(process_.readLine()).trimmed();
  }
  // Qt keeps named connections for the whole process, and connecting under a known name returns
  // the old one. Both names are released here so that the next test can use them for its own
  // daemon. The wait keeps QProcess from being destroyed while its child still runs.
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    process_.kill();
    process_.waitForFinished();
  }
  QString address() const { return address_; }
  QDBusConnection connect(const QString& name) {
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QProcess process_;
  QString address_;
};

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus_.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    server_bus_ = bus_.connect(QStringLiteral("server"));
    ASSERT_TRUE(server_bus_.isConnected());
  }

  // The object is registered before the name, so a client that sees the service can already reach
  // its methods.
  void start_server() {
    ASSERT_TRUE(server_bus_.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &server_,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(server_bus_.registerService(QStringLiteral("org.freedesktop.Notifications")));
  }

  // Built on first use, so a test can create it before or after the service starts. Later calls
  // return the same instance, which keeps the registered action types and signal connections.
  DesktopNotifications& notifier() {
    if (!notifier_) {
      notifier_.emplace(bus_.connect(QStringLiteral("client")), QStringLiteral("Mirvest"),
                        QStringLiteral("com.zuno.mirvest.beta"));
    }
    return *notifier_;
  }

  // If no reply comes, the result stays nullopt, which equals neither true nor false and fails
  // either comparison.
  std::optional<bool> permission() {
    std::optional<bool> granted;
    notifier().query_permission([&](bool g) { granted = g; });
    wait_until([&] { return granted.has_value(); });
    return granted;
  }

  // An empty string means the notification was shown, other text is the error, and nullopt means
  // the callback never ran.
  std::optional<QString> show(const NotificationRequest& request) {
    std::optional<QString> error;
    notifier().show(request, [&](QString e) { error = e; });
    wait_until([&] { return error.has_value(); });
    return error;
  }

  // Declared first and so destroyed last: the notifier and the fake server are gone before the
  // daemon is stopped.
  PrivateBus bus_;
  // A disconnected placeholder, as QDBusConnection has no default constructor; SetUp assigns the
  // real connection.
  QDBusConnection server_bus_{QString()};
  FakeNotificationServer server_;
  std::optional<DesktopNotifications> notifier_;
};

const NotificationActionType kOpenType{
    QStringLiteral("mirvest-notification-actions"),
    {{QStringLiteral("open-notification"), QStringLiteral("Aç")}}};

// The notifier exists before the service does, so the second answer proves that it asks again
// instead of keeping the first refusal.
TEST_F(DesktopNotificationsTest, PermissionFollowsWhetherTheServiceAnswers) {
  EXPECT_EQ(permission(), false);
  EXPECT_EQ(show({QStringLiteral("Bora"), QStringLiteral("x"), {}, {}}),
            notification_show_failed_text());
  start_server();
  EXPECT_EQ(permission(), true);
}

TEST_F(DesktopNotificationsTest, NotifySendsTheTitleBodyActionsAndUrgency) {
  start_server();
  notifier().register_action_types({kOpenType});
  const QJsonObject extra{{QStringLiteral("kind"), QStringLiteral("notification")},
                          {QStringLiteral("notificationId"), QStringLiteral("n1")}};
  ASSERT_EQ(show({QStringLiteral("Bora · Ekip <b>"), QStringLiteral("#genel: a & b"), extra,
                  kOpenType.id}),
            QString());
  ASSERT_EQ(server_.calls.size(), 1);
  const auto& call = server_.calls.first();
  EXPECT_EQ(call.app_name, QStringLiteral("Mirvest"));
  EXPECT_EQ(call.app_icon, QStringLiteral("com.zuno.mirvest.beta"));
  EXPECT_EQ(call.summary, QStringLiteral("Bora · Ekip <b>"));  // titles are plain text
  EXPECT_EQ(call.body, QStringLiteral("#genel: a & b"));       // this server renders no markup
  // The flat list alternates key and label. The click on the notification itself comes first under
  // the key "default", then the registered button.
  EXPECT_EQ(call.actions, (QStringList{"default", "Aç", "open-notification", "Aç"}));
  // Urgency 1 is "normal" in the notification specification. toInt converts, so the type sent over
  // the bus is not checked here.
  EXPECT_EQ(call.hints.value(QStringLiteral("urgency")).toInt(), 1);
}

TEST_F(DesktopNotificationsTest, BodiesAreEscapedWhereTheServerRendersMarkup) {
  server_.capabilities << QStringLiteral("body-markup");
  start_server();
  ASSERT_EQ(show({QStringLiteral("Bora"), QStringLiteral("<a href=\"x\">click</a> & <b>"), {}, {}}),
            QString());
  ASSERT_EQ(server_.calls.size(), 1);
  // The ampersand and the angle brackets are replaced, while the double quotes around x stay as
  // they are.
  EXPECT_EQ(server_.calls.first().body,
            QStringLiteral("&lt;a href=\"x\"&gt;click&lt;/a&gt; &amp; &lt;b&gt;"));
  // Without an action type the default action is still sent, with an empty label, so that a click
  // can be reported.
  EXPECT_EQ(server_.calls.first().actions, (QStringList{"default", ""}));
}

TEST_F(DesktopNotificationsTest, ActionsOfOurNotificationsComeBackWithTheirPayload) {
  start_server();
  notifier().register_action_types({kOpenType});
  const QJsonObject extra{{QStringLiteral("notificationId"), QStringLiteral("n7")}};
  ASSERT_EQ(show({QStringLiteral("Bora"), QStringLiteral("hi"), extra, kOpenType.id}), QString());
  // Holds the id that Notify has just returned, because the counter is raised before it is handed
  // out.
  const uint ours = server_.next_id;

  QList<std::tuple<QString, QString, QJsonObject>> invoked;
  QObject::connect(&notifier(), &DesktopNotifications::action_invoked,
                   [&](const QString& type, const QString& action, const QJsonObject& payload) {
                     invoked.append({type, action, payload});
                   });
  // The service's signals reach each listening client, so an id this notifier was never given must
  // be ignored.
  emit server_.ActionInvoked(ours + 100, QStringLiteral("default"));  // another program's
  // Some servers report the close before the action it came from.
  emit server_.NotificationClosed(ours, 2);
  // The payload must outlive the close signal, or this action would arrive with nothing to report.
  emit server_.ActionInvoked(ours, QStringLiteral("default"));
  ASSERT_TRUE(wait_until([&] { return !invoked.isEmpty(); }));
  // Waits another 200 ms so that a wrong second report, such as one for the foreign id, has time
  // to arrive before the count.
  wait_until([] { return false; }, 200);
  ASSERT_EQ(invoked.size(), 1);
  EXPECT_EQ(std::get<0>(invoked.first()), kOpenType.id);
  EXPECT_EQ(std::get<1>(invoked.first()), QStringLiteral("default"));
  EXPECT_EQ(std::get<2>(invoked.first()), extra);
}

TEST(NotificationArguments, ThePagesArgumentsAreReadStrictly) {
  // A title is required and must be a string with more than blanks in it; a number is refused, not
  // converted.
  EXPECT_FALSE(notification_request_from({}).has_value());
  EXPECT_FALSE(notification_request_from({{"title", "  "}}).has_value());
  EXPECT_FALSE(notification_request_from({{"title", 3}}).has_value());
  const auto request = notification_request_from(
      {{"title", "T"}, {"body", "B"}, {"actionTypeId", "t"}, {"extra", QJsonObject{{"a", "1"}}}});
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->body, QStringLiteral("B"));
  EXPECT_EQ(request->action_type, QStringLiteral("t"));

  EXPECT_FALSE(action_types_from({}).has_value());
  // A type without an id makes the whole list invalid.
  EXPECT_FALSE(action_types_from({{"types", QJsonArray{QJsonObject{}}}}).has_value());
  // A button may not pose as the click on the notification itself.
  EXPECT_FALSE(action_types_from(
                   {{"types", QJsonArray{QJsonObject{
                                  {"id", "t"},
                                  {"actions",
                                   QJsonArray{QJsonObject{{"id", "default"}, {"title", "x"}}}}}}}})
                   .has_value());
  const auto types = action_types_from(
      {{"types",
        QJsonArray{QJsonObject{
            {"id", "t"}, {"actions", QJsonArray{QJsonObject{{"id", "open"}, {"title", "Aç"}}}}}}}});
  ASSERT_TRUE(types.has_value());
  ASSERT_EQ(types->size(), 1);
  EXPECT_EQ(types->first().actions.first().title, QStringLiteral("Aç"));
}

}  // namespace
}  // namespace mirvest::host::facilities

#include "desktop_notifications_test.moc"
