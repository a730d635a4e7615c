// Whether the running program belongs to the system's package manager. A package's files are
// the package manager's to replace: the updater leaves such an install alone (replacing it would
// fail on a folder the user cannot write, or put files under the package manager that it does
// not know), and the package's own desktop entry opens mirvest: links.
#pragma once

#include <QString>

namespace mirvest::host::updater {

inline constexpr char kDpkgInfoDir[] = "/var/lib/dpkg/info";

QString package_managed_text();  // "Bu kurulum paket yöneticisiyle güncellenir."

// True when a package's file list (dpkg's `<info_dir>/*.list`) names `executable`, as given or
// through its canonical path. A file not owned by root is no package's, so it is answered without
// reading the lists. Blocking (reads the lists): keep it off the event loop's thread.
bool is_package_managed(const QString& executable, const QString& info_dir = kDpkgInfoDir);

}  // namespace mirvest::host::updater
