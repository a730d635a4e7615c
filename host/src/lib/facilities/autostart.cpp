/*
 * Keeps launch at login as one desktop file in the autostart folder. The file itself is the only
 * state: enabling writes it, disabling removes it, and the query reads it again each time, so
 * changes made by the desktop are seen.
 */
#include "facilities/autostart.h"

#include <QFile>

#include "app/identity.h"
#include "facilities/desktop_entry.h"

namespace mirvest::host::facilities {

QString autostart_enable_failed_text() {
  return QStringLiteral("Açılışta başlatma etkinleştirilemedi.");
}
QString autostart_disable_failed_text() {
  return QStringLiteral("Açılışta başlatma kapatılamadı.");
}

QByteArray autostart_entry(const QString& executable) {
  // The two-argument arg fills both places in one pass, so a percent sign in the name or path is
  // not taken for another placeholder.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "Exec=%2 --hidden\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(app::product_name(), exec_argument(executable))
      .toUtf8();
}

Autostart::Autostart(const QString& config_dir, QString executable)
    : entry_path_(config_dir + QStringLiteral("/autostart/") + app::bundle_id() +
                  QStringLiteral(".desktop")),
      executable_(std::move(executable)) {}

bool Autostart::is_enabled() const {
  QFile entry(entry_path_);
  if (!entry.open(QIODevice::ReadOnly)) return false;
  // A desktop may switch the entry off in place instead of removing it.
  const QByteArray content = entry.readAll();
  // The leading line break ties each match to the start of a line. It is always there for these
  // keys, since the group header comes first.
  return !content.contains("\nHidden=true") &&
         !content.contains("\nX-GNOME-Autostart-enabled=false");
}

// Also rewrites an entry that was switched off in place or that names an old executable path,
// because its content then differs.
bool Autostart::enable() const {
  return write_file_if_changed(entry_path_, autostart_entry(executable_));
}

bool Autostart::disable() const {
  return !QFile::exists(entry_path_) || QFile::remove(entry_path_);
}

}  // namespace mirvest::host::facilities
