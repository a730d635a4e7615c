// Operating-system notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). A desktop without the service simply
// shows nothing: permission reads "denied" and showing fails quietly for the page to ignore.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirvest::host::facilities {

QString notification_show_failed_text();  // "Bildirim gösterilemedi."
QString invalid_notification_text();      // "Geçersiz bildirim."

struct NotificationAction {
  QString id;
  QString title;
};

struct NotificationActionType {
  QString id;
  QList<NotificationAction> actions;
};

struct NotificationRequest {
  QString title;
  QString body;
  QJsonObject extra;    // handed back to the page when the user acts on the notification
  QString action_type;  // empty: no buttons, a click on the body still counts
};

// Reads the page's arguments of "notification.show"; nothing when the title is missing.
std::optional<NotificationRequest> notification_request_from(const QJsonObject& args);
// Reads the arguments of "notification.registerActionTypes": {types: [{id, actions: [{id,
// title}]}]}.
std::optional<QList<NotificationActionType>> action_types_from(const QJsonObject& args);

// Servers that render body markup would otherwise take a message's "<a href=…>" as a link.
QString escape_body_markup(const QString& body);

// The action list of Notify: the default action (a click on the notification itself) first,
// then the buttons of the action type.
QStringList notify_actions(const std::optional<NotificationActionType>& type);

class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  // `app_icon` is the icon name of the program's desktop entry.
  DesktopNotifications(QDBusConnection bus, QString app_name, QString app_icon,
                       QObject* parent = nullptr);

  // Granted exactly when the notification service answers.
  void query_permission(std::function<void(bool granted)> done);
  void register_action_types(const QList<NotificationActionType>& types);
  // `done` gets an empty text once the service has taken the notification, else the failure.
  void show(const NotificationRequest& request, std::function<void(QString error)> done);

 signals:
  // The user clicked the notification (`action_id` "default") or one of its buttons.
  void action_invoked(const QString& action_type, const QString& action_id,
                      const QJsonObject& extra);

 private slots:
  void on_action_invoked(uint id, const QString& action_key);
  void on_closed(uint id, uint reason);

 private:
  void with_capabilities(std::function<void()> then);
  void notify(const NotificationRequest& request, std::function<void(QString error)> done);

  QDBusConnection bus_;
  QString app_name_;
  QString app_icon_;
  std::optional<QStringList> capabilities_;
  QHash<QString, NotificationActionType> action_types_;
  struct Shown {
    QString action_type;
    QJsonObject extra;
  };
  QHash<uint, Shown> shown_;
};

}  // namespace mirvest::host::facilities
