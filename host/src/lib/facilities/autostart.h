// Launch at login through an XDG autostart entry that starts the program with "--hidden".
#pragma once

#include <QString>

namespace mirvest::host::facilities {

QString autostart_enable_failed_text();   // "Açılışta başlatma etkinleştirilemedi."
QString autostart_disable_failed_text();  // "Açılışta başlatma kapatılamadı."

// The entry's text for `executable`.
QByteArray autostart_entry(const QString& executable);

class Autostart {
 public:
  // `config_dir` is $XDG_CONFIG_HOME (or its default); the entry is
  // <config_dir>/autostart/<bundle id>.desktop.
  Autostart(const QString& config_dir, QString executable);

  QString entry_path() const { return entry_path_; }
  bool is_enabled() const;
  bool enable() const;   // false when the entry could not be written
  bool disable() const;  // false when an existing entry could not be removed

 private:
  QString entry_path_;
  QString executable_;
};

}  // namespace mirvest::host::facilities
