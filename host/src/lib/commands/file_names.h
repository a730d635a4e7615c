// File names and paths of the file commands.
#pragma once

#include <QByteArray>
#include <QString>

namespace mirvest::host::commands {

inline constexpr char kFallbackFileName[] = "mirvest-ek";

// A suggested name made safe for a save dialog on any system: no control characters, none of
// the characters Windows forbids, no leading dots or dashes, never empty and never a reserved
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9 before the last dot).
QString sanitize_file_name(const QString& name);

// An operating-system path (bytes) as text; bytes that are not UTF-8 become U+FFFD.
QString target_path_to_string(const QByteArray& native_path);

}  // namespace mirvest::host::commands
