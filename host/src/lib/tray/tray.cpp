/*
 * Builds the tray icon with its menu and keeps the menu in step with the interface. setup_tray
 * must succeed before state is pushed in, since it creates the items that the guarded handles
 * point to. Picked items all go through one handler keyed by the item's identifier, which shows
 * the window, quits, or emits an event for the interface to act on. Presence choices are also
 * marked locally, using the same function as a state push.
 */
#include "tray/tray.h"

#include <QApplication>
#include <QJsonArray>
#include <QWidget>

#include "window/main_window.h"

namespace mirvest::host::tray {
namespace {

struct PresenceItem {
  const char* id;
  const char* value;
  const char* label;
};

// The order is shared with the handles in set_presence and with the actions in setup_tray, which
// are matched by index. Reordering or adding a row means changing those places too. The first row
// is the one checked at start.
constexpr PresenceItem kPresenceItems[] = {
    {"presence_online", "online", "Çevrim içi"},
    {"presence_idle", "idle", "Dışarıda"},
    {"presence_dnd", "dnd", "Meşgul"},
    {"presence_offline", "offline", "Çevrim dışı"},
};

// The identifier is stored as the object name, from which the click handler and the snapshot take
// it. The parent owns the action.
QAction* make_item(QObject* parent, const char* id, const char* label) {
  auto* action = new QAction(QString::fromUtf8(label), parent);
  action->setObjectName(QString::fromLatin1(id));
  return action;
}

QWidget* main_window() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String(window::kMainWindowName)) return widget;
  }
  return nullptr;
}

// Calls itself for submenus, so their items are nested under "items". Separators and the submenu's
// own entry carry an empty id, because no object name is set on them.
QJsonObject describe(const QAction* action) {
  QJsonObject item{{"id", action->objectName()},
                   {"label", action->text()},
                   {"enabled", action->isEnabled()},
                   {"separator", action->isSeparator()}};
  if (action->isCheckable()) item.insert("checked", action->isChecked());
  if (QMenu* sub = action->menu()) {
    QJsonArray children;
    for (const QAction* child : sub->actions()) children.append(describe(child));
    // Replaces the value set above: a submenu counts as enabled only when both the menu and its
    // action are.
    item.insert("enabled", sub->isEnabled() && action->isEnabled());
    item.insert("items", children);
  }
  return item;
}

}  // namespace

QString sync_failed_text() { return QStringLiteral("Tray menüsü güncellenemedi."); }

// Checks one item and unchecks the other three; "away", for instance, is not in the table and so
// checks "online". setChecked does not emit triggered, so marking an item does not run the click
// handler again. If a handle is gone the loop stops there, and items before it keep their new
// marks.
std::optional<QString> TrayMenuState::set_presence(const QString& preference) const {
  QString value = preference;
  const bool known = std::any_of(std::begin(kPresenceItems), std::end(kPresenceItems),
                                 [&](const PresenceItem& p) { return value == p.value; });
  if (!known) {
    qWarning("unknown presence preference received: \"%s\"", qUtf8Printable(preference));
    value = QStringLiteral("online");
  }
  const QPointer<QAction> items[] = {onlineItem, idleItem, dndItem, offlineItem};
  for (size_t i = 0; i < std::size(items); ++i) {
    if (!items[i]) return QStringLiteral("the presence item %1 is gone").arg(kPresenceItems[i].id);
    items[i]->setChecked(value == QLatin1String(kPresenceItems[i].value));
  }
  return std::nullopt;
}

Tray::Tray(EmitEvent emit_event, std::function<void()> quit)
    : emit_event_(std::move(emit_event)), quit_(std::move(quit)) {}

// The icon is declared after the menu and so is destroyed first, while the context menu it refers
// to still exists.
Tray::~Tray() = default;

// Presence and sign-out start disabled and stay so until sync_tray_menu_state reports a signed-in
// user. A null image is rejected before anything in the tray is changed.
std::optional<QString> setup_tray(Tray& tray, const QIcon& image, const QString& tooltip) {
  if (image.isNull()) return QStringLiteral("the tray has no image");
  tray.menu_ = std::make_unique<QMenu>();
  QMenu& menu = *tray.menu_;

  QAction* show = make_item(&menu, "show", "Mirvest'i Göster");
  auto* presence = new QMenu(QStringLiteral("Durum değiştir"), &menu);
  presence->setEnabled(false);
  // The menu and its action are switched together here and in sync_tray_menu_state, because the
  // snapshot reads both.
  presence->menuAction()->setEnabled(false);
  QAction* presence_actions[4];
  for (size_t i = 0; i < std::size(kPresenceItems); ++i) {
    QAction* item = make_item(presence, kPresenceItems[i].id, kPresenceItems[i].label);
    item->setCheckable(true);
    item->setChecked(i == 0);
    presence->addAction(item);
    presence_actions[i] = item;
  }
  QAction* logout = make_item(&menu, "logout", "Çıkış yap");
  logout->setEnabled(false);
  QAction* quit = make_item(&menu, "quit", "Uygulamayı kapat");

  menu.addAction(show);
  menu.addMenu(presence);
  menu.addSeparator();
  menu.addAction(logout);
  menu.addAction(quit);

  // Filled by position, so the values must follow the field order of TrayMenuState.
  tray.state_ = {
      presence,           logout, presence_actions[0], presence_actions[1], presence_actions[2],
      presence_actions[3]};

  for (QAction* item : {show, logout, quit, presence_actions[0], presence_actions[1],
                        presence_actions[2], presence_actions[3]}) {
    QObject::connect(item, &QAction::triggered, &tray,
                     [&tray, id = item->objectName()] { tray.on_menu_item(id); });
  }

  tray.icon_ = std::make_unique<QSystemTrayIcon>(image);
  tray.icon_->setObjectName(QStringLiteral("main"));
  tray.icon_->setToolTip(tooltip);
  // The icon does not take ownership of the menu, which is why the tray holds both.
  tray.icon_->setContextMenu(&menu);
  QObject::connect(tray.icon_.get(), &QSystemTrayIcon::activated, &tray,
                   [&tray](QSystemTrayIcon::ActivationReason reason) {
                     // Other activation reasons, such as a context-menu request or a double click,
                     // are ignored here.
                     if (reason == QSystemTrayIcon::Trigger) tray.on_primary_click();
                   });
  tray.icon_->show();
  return std::nullopt;
}

// Both handles are checked before anything changes. If marking the preference fails afterwards,
// the enabled states already set remain, and the caller gets the fixed text instead of the
// detailed reason.
std::optional<QString> Tray::sync_tray_menu_state(bool is_authenticated,
                                                  const QString& preference) {
  if (!state_.presenceMenu || !state_.logoutItem) return sync_failed_text();
  state_.presenceMenu->setEnabled(is_authenticated);
  state_.presenceMenu->menuAction()->setEnabled(is_authenticated);
  state_.logoutItem->setEnabled(is_authenticated);
  if (state_.set_presence(preference)) return sync_failed_text();
  return std::nullopt;
}

// Picking the item that is already checked would uncheck it, so set_presence also restores the
// mark in that case. The event is sent even if marking fails. For "presence_dnd" the payload is
// kind "setPresence" with presence "dnd".
void Tray::handle_presence_menu_action(const QString& preference) {
  // The clicked check item toggled itself; the exclusive marking follows without waiting for
  // the interface's round trip.
  (void)state_.set_presence(preference);
  emit_event_(QString::fromLatin1(kTrayActionEvent),
              QJsonObject{{"kind", "setPresence"}, {"presence", preference}});
}

void Tray::on_menu_item(const QString& id) {
  if (id == QLatin1String("show")) {
    window::show_main_window();
  } else if (id == QLatin1String("quit")) {
    quit_();
  } else if (id == QLatin1String("logout")) {
    emit_event_(QString::fromLatin1(kTrayActionEvent), QJsonObject{{"kind", "logout"}});
  } else {
    for (const PresenceItem& item : kPresenceItems) {
      if (id == QLatin1String(item.id)) {
        handle_presence_menu_action(QString::fromLatin1(item.value));
        return;
      }
    }
  }
}

// Qt counts a minimised or covered window as visible, so a click hides it rather than raising it.
// Without a main window the click does nothing.
void Tray::on_primary_click() {
  QWidget* window = main_window();
  if (!window) return;
  if (window->isVisible()) {
    window->hide();
  } else {
    window::show_main_window();
  }
}

// Works before setup_tray too: it then reports not visible, an empty tooltip and no items.
QJsonObject Tray::snapshot() const {
  QJsonArray items;
  if (menu_) {
    for (const QAction* action : menu_->actions()) items.append(describe(action));
  }
  return QJsonObject{{"visible", icon_ && icon_->isVisible()},
                     {"tooltip", icon_ ? icon_->toolTip() : QString()},
                     {"trayAvailable", QSystemTrayIcon::isSystemTrayAvailable()},
                     {"items", items}};
}

}  // namespace mirvest::host::tray
