// The tray icon and its presence menu. The interface pushes the signed-in flag and the
// presence preference with `sync_tray_menu_state`; the menu reports the user's choices back as
// "mirvest://tray-action" events and the interface acts on them.
#pragma once

#include <QAction>
#include <QIcon>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>

namespace mirvest::host::tray {

inline constexpr char kTrayActionEvent[] = "mirvest://tray-action";

QString sync_failed_text();  // "Tray menüsü güncellenemedi."

// Handles to the live menu elements; a handle whose element is gone makes the operation fail.
struct TrayMenuState {
  QPointer<QMenu> presenceMenu;
  QPointer<QAction> logoutItem;
  QPointer<QAction> onlineItem;
  QPointer<QAction> idleItem;
  QPointer<QAction> dndItem;
  QPointer<QAction> offlineItem;

  // Exactly the item of `preference` checked; an unknown value is logged and taken as "online".
  // Returns the first failing step's description, if any.
  std::optional<QString> set_presence(const QString& preference) const;
};

using EmitEvent = std::function<void(const QString& name, const QJsonValue& payload)>;

// Owns the menu and the icon for the life of the process.
class Tray : public QObject {
  Q_OBJECT
 public:
  Tray(EmitEvent emit_event, std::function<void()> quit);
  ~Tray() override;

  // Enables the presence submenu and sign-out when signed in, then marks the preference.
  // Empty on success, else the failure text.
  std::optional<QString> sync_tray_menu_state(bool is_authenticated, const QString& preference);

  // A presence item was chosen: mark it at once, then tell the interface.
  void handle_presence_menu_action(const QString& preference);

  // A menu item by its identifier, as if the user picked it ("show", "quit", "logout",
  // "presence_*"); unknown identifiers do nothing.
  void on_menu_item(const QString& id);
  // The primary button on the icon: shows a hidden window, hides a visible one.
  void on_primary_click();

  const TrayMenuState& state() const { return state_; }
  QSystemTrayIcon& icon() { return *icon_; }
  // The menu as the user would see it: items with id, label, enabled, checkable, checked.
  QJsonObject snapshot() const;

 private:
  friend std::optional<QString> setup_tray(Tray& tray, const QIcon& image, const QString& tooltip);

  EmitEvent emit_event_;
  std::function<void()> quit_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  TrayMenuState state_;
};

// Builds the items, the submenu, the menu and the icon with their handlers, and shows the icon.
// Qt puts the icon on whichever tray the desktop has (a StatusNotifierItem host over D-Bus, else
// an XEmbed tray) and places it when a tray appears later. Fails only when there is no image to
// show.
std::optional<QString> setup_tray(Tray& tray, const QIcon& image, const QString& tooltip);

}  // namespace mirvest::host::tray
