// Registers this executable as the handler of "mirvest:" links: a desktop entry under
// $XDG_DATA_HOME/applications and the default for x-scheme-handler/mirvest in
// $XDG_CONFIG_HOME/mimeapps.list.
#pragma once

#include <QByteArray>
#include <QString>

namespace mirvest::host::facilities {

QByteArray url_handler_entry(const QString& executable);

// `existing` with `mime_type` defaulting to `desktop_id` in [Default Applications]; every other
// line stays as it was. Returns `existing` unchanged when it already says so.
QString merge_mimeapps_list(const QString& existing, const QString& mime_type,
                            const QString& desktop_id);

// Writes both files when something changed. False when either could not be written.
bool register_url_scheme(const QString& data_dir, const QString& config_dir,
                         const QString& executable);

}  // namespace mirvest::host::facilities
