// The application's commands: the six names the interface may invoke. A name outside the table
// gets "Bilinmeyen komut.".
#pragma once

#include <QObject>
#include <QThreadPool>

#include "bridge/call_table.h"
#include "commands/file_transfers.h"
#include "tray/tray.h"
#include "updater/updater.h"

namespace mirvest::host::commands {

QString unknown_command_text();  // "Bilinmeyen komut."

struct CommandContext {
  QThreadPool& pool;           // blocking work: the browser opener, file writes, the install
  QObject& context;            // results come back on its thread
  tray::Tray* tray = nullptr;  // absent: `sync_tray_menu_state` fails
  SaveDialog save_dialog;      // absent: the save dialog cannot open
  bool dev_setting = false;    // see build_local_aware_http_client
  std::function<std::optional<QByteArray>(const QString& id)> take_staged;  // see file_staging.h
  std::function<void(const QString& name, const QJsonValue& payload)> emit_event;
  std::function<updater::UpdaterSettings()> updater_settings;
  std::function<updater::InstallTarget()> install_target;
  std::function<void(const updater::RestartRequest&)> restart;
  QStringList arguments;  // this run's arguments, for the restart after an update
  // Whether the package manager owns this install (then the update commands refuse); runs on
  // `pool`. Absent: asks dpkg's lists about the running program.
  std::function<bool()> package_managed;
};

// Everything the context refers to must outlive the table.
bridge::CallTable make_command_table(CommandContext context);

}  // namespace mirvest::host::commands
