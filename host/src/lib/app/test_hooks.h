// The environment overrides the desktop end-to-end tests steer the host with. Only builds
// configured with MIRVEST_TEST_HOOKS (the default for development) read them; in a release build
// every function here answers "no override" whatever the environment holds, so the updater's key
// and endpoint, the save dialog and the tray stay as built.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace mirvest::host::app::test_hooks {

// Whether this build reads the overrides at all.
bool built_in();

// MIRVEST_TEST_HOOKS=1: the facilities that read and drive the tray menu (test.tray*).
bool tray_facilities_enabled();

// The same type as commands::SaveDialog.
using SaveDialog = std::function<void(const QString& suggested_name,
                                      std::function<void(std::optional<QString>)> answer)>;

// MIRVEST_TEST_SAVE_DIR: a dialog that "saves" the suggested name in that folder, and is
// cancelled when the name starts with "cancel". Empty without the variable.
SaveDialog save_dialog();

// MIRVEST_UPDATER_ENDPOINT and MIRVEST_UPDATER_PUBLIC_KEY: the manifest address and the public
// key instead of the build's.
std::optional<QString> updater_endpoint();
std::optional<QByteArray> updater_public_key();

// MIRVEST_TEST_DPKG_INFO_DIR: the folder of dpkg's file lists that decides whether the package
// manager owns the program, instead of the system's.
std::optional<QString> dpkg_info_dir();

}  // namespace mirvest::host::app::test_hooks
