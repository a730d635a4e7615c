// Installing a verified bundle on Linux. The installed program is a folder; the bundle is a
// gzip-compressed tar archive of that folder's contents (or of one folder holding them). The
// archive is unpacked beside the installed folder, checked, and exchanged with it in one
// atomic rename, so the installed program is either wholly the old or wholly the new one.
#pragma once

#include <QString>
#include <optional>

namespace mirvest::host::updater {

struct InstallTarget {
  QString folder;      // the installed program's folder (absolute)
  QString executable;  // the program's file name inside it
};

// The folder and file of the running program.
InstallTarget running_install_target();

// A new file beside the installed folder for the download; empty when the folder's parent is
// not writable (the install would fail anyway, so nothing is downloaded).
QString download_path_beside(const InstallTarget& target);

// Unpacks `archive` beside the target, checks that it holds the executable, swaps it in and
// removes the old folder. On any failure the installed folder is left as it was. Blocking.
std::optional<QString> install_bundle(const QString& archive, const InstallTarget& target);

}  // namespace mirvest::host::updater
