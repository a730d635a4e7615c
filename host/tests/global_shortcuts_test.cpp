/*
 * Checks how accelerator text is parsed into modifier flags plus a key name, and what registration
 * answers when there is no display to grab keys on.
 */
#include "facilities/global_shortcuts.h"

#include <gtest/gtest.h>

namespace mirvest::host::facilities {
namespace {

TEST(GlobalShortcuts, AcceleratorsAreReadInTheirOneForm) {
  struct Case {
    const char* text;
    bool control, alt, shift;
    const char* key;
  };
  // The parsed key uses X11 keysym names, so PageUp becomes Prior and Enter becomes Return, and a
  // letter is lowered: V gives v.
  const Case valid[] = {
      {"Alt+Shift+V", false, true, true, "v"},
      {"CommandOrControl+Space", true, false, false, "space"},
      {"CommandOrControl+Alt+Shift+F12", true, true, true, "F12"},
      {"7", false, false, false, "7"},
      {"Shift+Escape", false, false, true, "Escape"},
      {"Alt+PageUp", false, true, false, "Prior"},
      {"Alt+Enter", false, true, false, "Return"},
      {"Backspace", false, false, false, "BackSpace"},
  };
  for (const Case& c : valid) {
    const auto parsed = parse_accelerator(QString::fromUtf8(c.text));
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->control, c.control) << c.text;
    EXPECT_EQ(parsed->alt, c.alt) << c.text;
    EXPECT_EQ(parsed->shift, c.shift) << c.text;
    EXPECT_EQ(parsed->key, QString::fromUtf8(c.key)) << c.text;
  }
  // Modifiers have a fixed order and may not repeat, so Shift+Alt+V fails where Alt+Shift+V
  // passes. Case matters, and a key must follow the modifiers.
  for (const char* text : {"", "Alt", "Shift+Alt+V", "Alt+Alt+V", "alt+V", "Alt+v", "F0", "F25",
                           "Alt+Shift", "Ctrl+V", "Alt++", "Alt+VV", "Alt+Ş"}) {
    EXPECT_FALSE(parse_accelerator(QString::fromUtf8(text)).has_value()) << text;
  }
}

// Without an X11 display (the unit tests' offscreen world) every shortcut is refused as
// unavailable, never silently taken.
TEST(GlobalShortcuts, WithoutADisplayEveryShortcutIsRefused) {
  const auto shortcuts = make_global_shortcuts();
  // Registration reports failure through the text it returns.
  EXPECT_EQ(shortcuts->register_shortcuts({QStringLiteral("Alt+Shift+V")}),
            shortcuts_unsupported_text());
}

}  // namespace
}  // namespace mirvest::host::facilities
