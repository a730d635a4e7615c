/*
 * Two versions of the same functions, one of which the preprocessor keeps. With the hooks compiled
 * in, each function reads its variable anew at every call; without them, the fixed answers leave
 * the caller with its own defaults.
 */
#include "app/test_hooks.h"

#include <QDir>
#include <QtGlobal>

namespace mirvest::host::app::test_hooks {

#ifdef MIRVEST_TEST_HOOKS

bool built_in() { return true; }

bool tray_facilities_enabled() {
  // Exactly "1" switches this on; "true" or an empty value does not.
  return qEnvironmentVariable("MIRVEST_TEST_HOOKS") == QLatin1String("1");
}

SaveDialog save_dialog() {
  if (!qEnvironmentVariableIsSet("MIRVEST_TEST_SAVE_DIR")) return {};
  // With the folder /tmp/out, "a.txt" answers /tmp/out/a.txt, while "cancel.txt" answers no path.
  // The answer comes before the dialog call returns.
  return [](const QString& suggested, std::function<void(std::optional<QString>)> answer) {
    if (suggested.startsWith(QLatin1String("cancel"))) return answer(std::nullopt);
    answer(QDir(qEnvironmentVariable("MIRVEST_TEST_SAVE_DIR")).filePath(suggested));
  };
}

std::optional<QString> updater_endpoint() {
  // Presence decides, not content: a variable that is set but empty still overrides.
  if (!qEnvironmentVariableIsSet("MIRVEST_UPDATER_ENDPOINT")) return std::nullopt;
  return qEnvironmentVariable("MIRVEST_UPDATER_ENDPOINT");
}

std::optional<QByteArray> updater_public_key() {
  if (!qEnvironmentVariableIsSet("MIRVEST_UPDATER_PUBLIC_KEY")) return std::nullopt;
  return qgetenv("MIRVEST_UPDATER_PUBLIC_KEY");
}

std::optional<QString> dpkg_info_dir() {
  if (!qEnvironmentVariableIsSet("MIRVEST_TEST_DPKG_INFO_DIR")) return std::nullopt;
  return qEnvironmentVariable("MIRVEST_TEST_DPKG_INFO_DIR");
}

#else  // a release build: the environment is not consulted

bool built_in() { return false; }
bool tray_facilities_enabled() { return false; }
SaveDialog save_dialog() { return {}; }
std::optional<QString> updater_endpoint() { return std::nullopt; }
std::optional<QByteArray> updater_public_key() { return std::nullopt; }
std::optional<QString> dpkg_info_dir() { return std::nullopt; }

#endif

}  // namespace mirvest::host::app::test_hooks
