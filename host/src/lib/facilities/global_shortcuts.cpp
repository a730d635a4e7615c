#include "facilities/global_shortcuts.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>
#include <QVector>

// X11 headers come last: they define macros (None, KeyPress, Bool...) that Qt's headers use as
// names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace mirvest::host::facilities {

QString shortcut_taken_text() {
  return QStringLiteral("Kısayol kaydedilemedi; başka bir uygulama kullanıyor.");
}
QString shortcut_invalid_text() { return QStringLiteral("Geçersiz kısayol."); }
QString shortcuts_unsupported_text() {
  return QStringLiteral("Global kısayollar bu masaüstünde kullanılamıyor.");
}

// Splits at "+", treats all parts but the last as modifiers and the last as the key.
// "CommandOrControl+Shift+V" raises order to 1, then 3, and ends with key "v". "Shift+Alt+V" fails
// because order is already 3 when Alt needs it below 2. Empty text splits into one empty part,
// which matches no key and is refused too.
std::optional<Accelerator> parse_accelerator(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('+'));
  if (parts.isEmpty()) return std::nullopt;
  Accelerator accelerator;
  // Modifiers only in their fixed order, each at most once.
  int order = 0;
  for (int i = 0; i + 1 < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part == QLatin1String("CommandOrControl") && order < 1) {
      accelerator.control = true;
      order = 1;
    } else if (part == QLatin1String("Alt") && order < 2) {
      accelerator.alt = true;
      order = 2;
    } else if (part == QLatin1String("Shift") && order < 3) {
      accelerator.shift = true;
      order = 3;
    } else {
      return std::nullopt;
    }
  }
  // Maps the page's key names to X keysym names, which are case-sensitive and sometimes differ, as
  // with "PageUp" and "Prior".
  static const QHash<QString, QString> named{
      {QStringLiteral("Space"), QStringLiteral("space")},
      {QStringLiteral("Up"), QStringLiteral("Up")},
      {QStringLiteral("Down"), QStringLiteral("Down")},
      {QStringLiteral("Left"), QStringLiteral("Left")},
      {QStringLiteral("Right"), QStringLiteral("Right")},
      {QStringLiteral("Escape"), QStringLiteral("Escape")},
      {QStringLiteral("Enter"), QStringLiteral("Return")},
      {QStringLiteral("Tab"), QStringLiteral("Tab")},
      {QStringLiteral("Backspace"), QStringLiteral("BackSpace")},
      {QStringLiteral("Delete"), QStringLiteral("Delete")},
      {QStringLiteral("Home"), QStringLiteral("Home")},
      {QStringLiteral("End"), QStringLiteral("End")},
      {QStringLiteral("PageUp"), QStringLiteral("Prior")},
      {QStringLiteral("PageDown"), QStringLiteral("Next")},
  };
  static const QRegularExpression letter_or_digit(QStringLiteral("^[A-Z0-9]$"));
  static const QRegularExpression function_key(QStringLiteral("^F([1-9]|1[0-9]|2[0-4])$"));
  const QString& key = parts.last();
  if (letter_or_digit.match(key).hasMatch()) {
    // Lower case names the unshifted keysym; Shift is carried by its own flag. Digits are
    // unaffected.
    accelerator.key = key.toLower();
  } else if (function_key.match(key).hasMatch()) {
    accelerator.key = key;
  } else if (auto found = named.constFind(key); found != named.cend()) {
    accelerator.key = *found;
  } else {
    return std::nullopt;
  }
  return accelerator;
}

namespace {

class UnsupportedShortcuts : public GlobalShortcuts {
 public:
  QString register_shortcuts(const QStringList&) override { return shortcuts_unsupported_text(); }
  void unregister_shortcuts(const QStringList&) override {}
};

// A wait that tells a key's auto-repeat (release and press with one timestamp) from a real
// release; long enough for the repeated press to arrive, short against human timing.
constexpr int kReleaseSettleMs = 25;

// Uses two handles from Qt: the Xlib display for keysym and modifier lookups, the xcb connection
// for grabbing. It borrows both and closes neither.
class X11Shortcuts : public GlobalShortcuts, public QAbstractNativeEventFilter {
 public:
  X11Shortcuts(Display* display, xcb_connection_t* connection)
      : display_(display), connection_(connection) {
    root_ = DefaultRootWindow(display_);
    // Computed once and kept, so that ungrab releases exactly the combinations take grabbed.
    lock_variants_ = lock_variants();
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  // Must run while the application object still exists, since the filter is removed from it and
  // the connection is still used. The flush sends the queued ungrab requests.
  ~X11Shortcuts() override {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const Grab& grab : std::as_const(grabs_)) ungrab(grab);
    xcb_flush(connection_);
  }

  QString register_shortcuts(const QStringList& shortcuts) override {
    QVector<Grab> taken;
    for (const QString& shortcut : shortcuts) {
      // Already held shortcuts are skipped and never enter taken, so a later failure in this list
      // does not release them.
      if (grabs_.contains(shortcut)) continue;
      const auto grab = grab_of(shortcut);
      if (!grab) {
        for (const Grab& undo : std::as_const(taken)) ungrab(undo);
        return shortcut_invalid_text();
      }
      if (!take(*grab)) {
        for (const Grab& undo : std::as_const(taken)) ungrab(undo);
        return shortcut_taken_text();
      }
      taken.append(*grab);
    }
    // Recorded only after the whole list succeeded, which keeps grabs_ free of entries that were
    // rolled back.
    for (const Grab& grab : std::as_const(taken)) grabs_.insert(grab.shortcut, grab);
    return QString();
  }

  void unregister_shortcuts(const QStringList& shortcuts) override {
    for (const QString& shortcut : shortcuts) {
      const auto found = grabs_.constFind(shortcut);
      if (found == grabs_.cend()) continue;
      // Copied first, because remove invalidates the iterator and ungrab still needs the keycode
      // and modifiers.
      const Grab grab = *found;
      grabs_.remove(shortcut);
      ungrab(grab);
      // A shortcut given up while held still ends with its release.
      if (held_ == shortcut) finish_release();
    }
    xcb_flush(connection_);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    const uint8_t kind = event->response_type & ~0x80;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    // Press and release events share one layout in xcb, so this cast serves both.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Grabbed keys are reported relative to the root window. Ordinary typing in the program's own
    // windows carries another window here and is left to Qt; returning true below keeps Qt from
    // handling a grabbed key as well.
    if (key->event != root_) return false;
    if (kind == XCB_KEY_PRESS) {
      on_press(key->detail, key->state);
    } else {
      on_release(key->detail);
    }
    return true;
  }

 private:
  struct Grab {
    QString shortcut;
    xcb_keycode_t keycode = 0;
    uint16_t modifiers = 0;
  };

  std::optional<Grab> grab_of(const QString& shortcut) const {
    const auto accelerator = parse_accelerator(shortcut);
    if (!accelerator) return std::nullopt;
    // An unknown keysym name, or below a key the current keyboard lacks, is reported to the page
    // as an invalid shortcut, not as one taken by another program.
    const KeySym keysym = XStringToKeysym(accelerator->key.toLatin1().constData());
    if (keysym == NoSymbol) return std::nullopt;
    const KeyCode keycode = XKeysymToKeycode(display_, keysym);
    if (keycode == 0) return std::nullopt;
    uint16_t modifiers = 0;
    if (accelerator->control) modifiers |= XCB_MOD_MASK_CONTROL;
    // Alt is taken to be Mod1, whereas the Num Lock and Scroll Lock bits are looked up.
    if (accelerator->alt) modifiers |= XCB_MOD_MASK_1;
    if (accelerator->shift) modifiers |= XCB_MOD_MASK_SHIFT;
    return Grab{shortcut, keycode, modifiers};
  }

  // The modifier bit a lock key sets (Num Lock and Scroll Lock move between keyboards).
  uint16_t modifier_of(KeySym lock) const {
    const KeyCode code = XKeysymToKeycode(display_, lock);
    if (code == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map) return 0;
    uint16_t mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
      for (int i = 0; i < map->max_keypermod; ++i) {
        // The map is a flat array of eight rows, one per modifier, each max_keypermod wide. With a
        // width of 4, a match at index 17 lies in row 4 and gives mask 1 << 4 = 16. A lock key
        // bound to no modifier gives 0.
        if (map->modifiermap[modifier * map->max_keypermod + i] == code) {
          mask = uint16_t(1u << modifier);
          break;
        }
      }
    }
    XFreeModifiermap(map);
    return mask;
  }

  // Every combination of Caps Lock, Num Lock and Scroll Lock: a grab only matches the exact
  // modifier state, so the shortcut must be grabbed once per combination.
  QVector<uint16_t> lock_variants() const {
    QVector<uint16_t> locks{XCB_MOD_MASK_LOCK};
    for (const uint16_t mask : {modifier_of(XK_Num_Lock), modifier_of(XK_Scroll_Lock)}) {
      if (mask != 0 && !locks.contains(mask)) locks.append(mask);
    }
    QVector<uint16_t> variants;
    // Each bit of subset switches one lock mask on. With Caps Lock at 2 and Num Lock at 16, the
    // four subsets give 0, 2, 16 and 18. Subset 0 covers the case of no lock being active.
    for (int subset = 0; subset < (1 << locks.size()); ++subset) {
      uint16_t combined = 0;
      for (int i = 0; i < locks.size(); ++i) {
        if (subset & (1 << i)) combined |= locks[i];
      }
      variants.append(combined);
    }
    return variants;
  }

  // All lock variants or none: another program holding any of them is a refusal. Not owner
  // events: the press and its release both come to the root window, also while one of our own
  // windows has the keyboard focus.
  bool take(const Grab& grab) {
    QVector<xcb_void_cookie_t> cookies;
    for (const uint16_t locks : std::as_const(lock_variants_)) {
      // All requests are sent before any reply is awaited. The checked form is what lets
      // xcb_request_check below return the error for each one; asynchronous modes keep keyboard
      // and pointer input flowing during the grab.
      cookies.append(xcb_grab_key_checked(connection_, 0, root_, grab.modifiers | locks,
                                          grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        refused = true;
        free(error);
      }
    }
    // Some variants may have been granted before another was refused, so the whole set is
    // released.
    if (refused) ungrab(grab);
    xcb_flush(connection_);
    return !refused;
  }

  void ungrab(const Grab& grab) {
    for (const uint16_t locks : std::as_const(lock_variants_)) {
      xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | locks);
    }
  }

  void on_press(xcb_keycode_t keycode, uint16_t state) {
    // While one shortcut is held, presses of any other are ignored. A press of the held key
    // cancels the pending release, so the timer finds nothing to do.
    if (!held_.isEmpty()) {
      // The press half of an auto-repeat (or a second press of a held key): not news.
      if (grabs_.value(held_).keycode == keycode) pending_release_ = false;
      return;
    }
    // Drops lock and mouse button bits so the state can be compared with the stored mask: Control
    // 4, Caps Lock 2 and Num Lock 16 arrive as 22 and reduce to 4.
    const uint16_t wanted = state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
    for (const Grab& grab : std::as_const(grabs_)) {
      if (grab.keycode != keycode || grab.modifiers != wanted) continue;
      held_ = grab.shortcut;
      emit triggered(grab.shortcut, true);
      return;
    }
  }

  // A release matches by key alone: the user may have let go of a modifier first.
  void on_release(xcb_keycode_t keycode) {
    if (held_.isEmpty() || grabs_.value(held_).keycode != keycode) return;
    pending_release_ = true;
    // With this object as context, the timer's callback is dropped if the object is destroyed
    // during the wait.
    QTimer::singleShot(kReleaseSettleMs, this, [this] {
      if (pending_release_) finish_release();
    });
  }

  void finish_release() {
    pending_release_ = false;
    const QString shortcut = held_;
    // State is reset before the signal goes out, so a slot that registers or unregisters shortcuts
    // finds no key held and cannot cause a second release.
    held_.clear();
    if (!shortcut.isEmpty()) emit triggered(shortcut, false);
  }

  Display* display_;
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  QVector<uint16_t> lock_variants_;
  QHash<QString, Grab> grabs_;
  // The shortcut text now reported as pressed; empty when none is. Its entry stays in grabs_ until
  // unregistering, which ends the hold itself.
  QString held_;
  bool pending_release_ = false;
};

}  // namespace

// The display and connection are both checked because X11Shortcuts uses them without further
// tests. The caller gets a usable object in either case and learns of missing support from the
// text register_shortcuts returns.
std::unique_ptr<GlobalShortcuts> make_global_shortcuts() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
      if (x11->display() && x11->connection()) {
        return std::make_unique<X11Shortcuts>(x11->display(), x11->connection());
      }
    }
  }
  return std::make_unique<UnsupportedShortcuts>();
}

}  // namespace mirvest::host::facilities
