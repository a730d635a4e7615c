// The application's commands: the six names the interface may invoke. A name outside the table
// gets "Bilinmeyen komut.".
#pragma once

#include <QObject>
#include <QThreadPool>

#include "bridge/call_table.h"

namespace mirvest::host::commands {

QString unknown_command_text();      // "Bilinmeyen komut."
QString command_unavailable_text();  // "Bu komut henüz kullanılamıyor."

// `pool` runs the blocking parts (starting the browser); results come back on the thread of
// `context`. Both must outlive the table.
bridge::CallTable make_command_table(QThreadPool& pool, QObject& context);

}  // namespace mirvest::host::commands
