/*
 * Shows notifications through the desktop's notification service on D-Bus and reports clicks on
 * them. JSON arguments are first turned into requests and action types. Showing one asks the
 * service for its capabilities if they are not yet known, then sends the message and stores the
 * action type and extra data under the id the service returns. Later signals are matched against
 * that id. Action types must be registered before the notification that uses them is shown. Calls
 * are asynchronous, but a missing bus connection is answered at once.
 */
#include "facilities/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QJsonArray>
#include <QTimer>
#include <QVariantMap>
#include <memory>

namespace mirvest::host::facilities {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// A service that hangs must not keep the page's promise waiting for long.
constexpr int kCallTimeoutMs = 3000;
// Typed as uchar because the urgency hint is a D-Bus byte; a plain int would be sent as another
// type.
constexpr uchar kUrgencyNormal = 1;
constexpr int kForgetAfterCloseMs = 5000;

QDBusMessage method(const QString& name) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, name);
}

// Runs `handle` with the reply once the call ends (answered, failed or timed out).
void call_async(QDBusConnection& bus, const QDBusMessage& message, QObject* context,
                std::function<void(const QDBusMessage& reply)> handle) {
  // The context is both the watcher's parent and the receiver, so if it is destroyed first, the
  // handler never runs.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [handle = std::move(handle)](QDBusPendingCallWatcher* finished) {
                     // Deletion is deferred, so the reply can still be read on the next line.
                     finished->deleteLater();
                     handle(finished->reply());
                   });
}

// A missing key or a value that is not a string gives an empty string.
QString text_of(const QJsonObject& object, const char* key) {
  return object.value(QLatin1String(key)).toString();
}

}  // namespace

QString notification_show_failed_text() { return QStringLiteral("Bildirim gösterilemedi."); }
QString invalid_notification_text() { return QStringLiteral("Geçersiz bildirim."); }

// Only the title is required. It is trimmed for the blank test but kept as written; the other
// values fall back to empty.
std::optional<NotificationRequest> notification_request_from(const QJsonObject& args) {
  const QJsonValue title = args.value(QStringLiteral("title"));
  if (!title.isString() || title.toString().trimmed().isEmpty()) return std::nullopt;
  NotificationRequest request;
  request.title = title.toString();
  request.body = text_of(args, "body");
  request.extra = args.value(QStringLiteral("extra")).toObject();
  request.action_type = text_of(args, "actionTypeId");
  return request;
}

// All or nothing: one entry without an id, or one unusable action, rejects the whole list, so no
// half of it gets registered. An entry that is not an object reads as one without an id. A type
// without actions is allowed and simply has no buttons.
std::optional<QList<NotificationActionType>> action_types_from(const QJsonObject& args) {
  const QJsonValue types = args.value(QStringLiteral("types"));
  if (!types.isArray()) return std::nullopt;
  QList<NotificationActionType> result;
  for (const QJsonValue& entry : types.toArray()) {
    const QJsonObject type = entry.toObject();
    NotificationActionType parsed{text_of(type, "id"), {}};
    if (parsed.id.isEmpty()) return std::nullopt;
    for (const QJsonValue& action : type.value(QStringLiteral("actions")).toArray()) {
      const QJsonObject fields = action.toObject();
      NotificationAction read{text_of(fields, "id"), text_of(fields, "title")};
      // "default" is the click on the notification itself; a button may not take its name.
      if (read.id.isEmpty() || read.id == kDefaultAction) return std::nullopt;
      parsed.actions.append(read);
    }
    result.append(parsed);
  }
  return result;
}

// Works character by character in a single pass, so the ampersand of an inserted entity is not
// escaped again: a<b & c becomes a&lt;b &amp; c.
QString escape_body_markup(const QString& body) {
  QString escaped;
  escaped.reserve(body.size());
  for (const QChar c : body) {
    switch (c.unicode()) {
      case '&':
        escaped += QStringLiteral("&amp;");
        break;
      case '<':
        escaped += QStringLiteral("&lt;");
        break;
      case '>':
        escaped += QStringLiteral("&gt;");
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The list is flat, with each key followed by its label. Without a type it is "default" and an
// empty label. A type with one action, key reply and title Reply, gives default, Reply, reply,
// Reply: the first action lends its title to the default one.
QStringList notify_actions(const std::optional<NotificationActionType>& type) {
  // The default action's label is not shown by most servers; some show it as a button.
  QStringList actions{kDefaultAction, QString()};
  if (type) {
    if (!type->actions.isEmpty()) actions[1] = type->actions.first().title;
    for (const NotificationAction& action : type->actions) actions << action.id << action.title;
  }
  return actions;
}

// These signals are connected by name, so the signatures in SLOT must match the slots exactly.
// They also arrive for notifications of other programs, which the slots have to tell apart by id.
DesktopNotifications::DesktopNotifications(QDBusConnection bus, QString app_name, QString app_icon,
                                           QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      app_name_(std::move(app_name)),
      app_icon_(std::move(app_icon)) {
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(on_action_invoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(on_closed(uint, uint)));
}

// Permission here means that a notification service answers at all; an error or a timeout counts
// as not granted.
void DesktopNotifications::query_permission(std::function<void(bool granted)> done) {
  if (!bus_.isConnected()) {
    done(false);
    return;
  }
  call_async(bus_, method(QStringLiteral("GetServerInformation")), this,
             [done = std::move(done)](const QDBusMessage& reply) {
               done(reply.type() == QDBusMessage::ReplyMessage);
             });
}

// Registering an id again replaces its earlier definition, and types not in the list stay
// registered.
void DesktopNotifications::register_action_types(const QList<NotificationActionType>& types) {
  for (const NotificationActionType& type : types) action_types_.insert(type.id, type);
}

void DesktopNotifications::show(const NotificationRequest& request,
                                std::function<void(QString error)> done) {
  if (!bus_.isConnected()) {
    done(notification_show_failed_text());
    return;
  }
  // The lambda is mutable because it moves the completion out, which is sound since it is run
  // once.
  with_capabilities(
      [this, request, done = std::move(done)]() mutable { notify(request, std::move(done)); });
}

// Runs the step at once when the capabilities are known, otherwise after the reply. The step also
// runs when the query fails, so the notification is still attempted and its own call decides the
// outcome. The stored answer, fallback included, serves later calls.
void DesktopNotifications::with_capabilities(std::function<void()> then) {
  if (capabilities_) {
    then();
    return;
  }
  call_async(bus_, method(QStringLiteral("GetCapabilities")), this,
             [this, then = std::move(then)](const QDBusMessage& reply) {
               // Unknown capabilities count as "markup may be rendered": escaping is harmless
               // where it is not.
               capabilities_ =
                   reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                       ? reply.arguments().first().toStringList()
                       : QStringList{QStringLiteral("body-markup")};
               then();
             });
}

// Call it only through with_capabilities: the capabilities are dereferenced without a test.
void DesktopNotifications::notify(const NotificationRequest& request,
                                  std::function<void(QString error)> done) {
  const bool markup = capabilities_->contains(QStringLiteral("body-markup"));
  std::optional<NotificationActionType> type;
  // An unknown action type is not an error; the notification then has only its default action and
  // reports an empty type.
  if (auto found = action_types_.constFind(request.action_type); found != action_types_.cend()) {
    type = *found;
  }
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kUrgencyNormal));
  QDBusMessage message = method(QStringLiteral("Notify"));
  // The order and exact types of these arguments form the signature of Notify, hence the casts. An
  // id of 0 means a new notification instead of a replacement, and -1 leaves the display time to
  // the service. Only the body is escaped, since the title is plain text.
  message << app_name_ << uint(0) << app_icon_ << request.title
          << (markup ? escape_body_markup(request.body) : request.body) << notify_actions(type)
          << hints << int(-1);
  Shown shown{type ? type->id : QString(), request.extra};
  call_async(bus_, message, this, [this, shown, done = std::move(done)](const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      done(notification_show_failed_text());
      return;
    }
    // The id exists only once the service has replied, so the data waits in the lambda until then.
    // A failed call stores nothing.
    shown_.insert(reply.arguments().first().toUInt(), shown);
    done(QString());
  });
}

void DesktopNotifications::on_action_invoked(uint id, const QString& action_key) {
  const auto found = shown_.constFind(id);
  if (found == shown_.cend()) return;  // another program's notification
  // The entry stays in place, so a further action on the same notification is still reported. A
  // click on the notification itself arrives with the key "default".
  emit action_invoked(found->action_type, action_key, found->extra);
}

// The close reason is ignored. Removing an id that was never stored does nothing, so closes of
// other programs' notifications need no test.
void DesktopNotifications::on_closed(uint id, uint) {
  // Some servers report the close before the action that caused it.
  QTimer::singleShot(kForgetAfterCloseMs, this, [this, id] { shown_.remove(id); });
}

}  // namespace mirvest::host::facilities
