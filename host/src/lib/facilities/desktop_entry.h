// Freedesktop desktop entries: the launch-at-login entry and the URL-scheme handler entry both
// run this executable, so both need its path written as an Exec argument.
#pragma once

#include <QString>

namespace mirvest::host::facilities {

// One argument of an Exec key: quoted and escaped when it holds reserved characters.
QString exec_argument(const QString& argument);

// Writes `content` to `path` (creating folders) unless the file already holds exactly that.
// False when the file could not be written.
bool write_file_if_changed(const QString& path, const QByteArray& content);

}  // namespace mirvest::host::facilities
