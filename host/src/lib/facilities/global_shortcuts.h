// Global shortcuts: key combinations that report their press and release while the window is in
// the background (push-to-talk). On X11 a passive grab of the key on the root window; elsewhere
// the facility says it is not available, and the page falls back to its own key events.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace mirvest::host::facilities {

QString shortcut_taken_text();         // "Kısayol kaydedilemedi; başka bir uygulama kullanıyor."
QString shortcut_invalid_text();       // "Geçersiz kısayol."
QString shortcuts_unsupported_text();  // "Global kısayollar bu masaüstünde kullanılamıyor."

// The accelerator form the page sends: modifiers in the order CommandOrControl, Alt, Shift, then
// one primary key ("V", "7", "F12", "Space", "PageUp", ...).
struct Accelerator {
  bool control = false;
  bool alt = false;
  bool shift = false;
  QString key;  // the X keysym name of the primary key ("v", "7", "F12", "space", "Prior", ...)
};

std::optional<Accelerator> parse_accelerator(const QString& text);

class GlobalShortcuts : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~GlobalShortcuts() override = default;

  // Takes every shortcut of the list or none of them; the failure text otherwise.
  virtual QString register_shortcuts(const QStringList& shortcuts) = 0;
  virtual void unregister_shortcuts(const QStringList& shortcuts) = 0;

 signals:
  // One press and one release per physical press: key repeat while held is not reported.
  void triggered(const QString& shortcut, bool pressed);
};

// The X11 implementation on an X11 display, otherwise one that refuses every shortcut.
std::unique_ptr<GlobalShortcuts> make_global_shortcuts();

}  // namespace mirvest::host::facilities
