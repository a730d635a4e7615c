// The facilities the page calls by name: window operations, launch at login, deep links, events,
// the session's secrets, operating-system notifications and global shortcuts. A name outside the
// table gets "Bilinmeyen işlem.".
#pragma once

#include <QJsonValue>
#include <QStringList>
#include <functional>

#include "bridge/call_table.h"
#include "facilities/autostart.h"
#include "facilities/desktop_notifications.h"
#include "facilities/global_shortcuts.h"
#include "facilities/secret_store.h"
#include "facilities/window_ops.h"

namespace mirvest::host::facilities {

QString unknown_facility_text();  // "Bilinmeyen işlem."
QString invalid_event_text();     // "Geçersiz olay adı."

struct FacilityContext {
  WindowOps& window;
  const Autostart& autostart;
  QStringList start_urls;  // the deep links the process was started with
  std::function<void(const QString& name, const QJsonValue& payload)> emit_event;
  SecretStore& secrets;
  DesktopNotifications& notifications;
  GlobalShortcuts& shortcuts;
};

// Everything the context refers to must outlive the table.
bridge::CallTable make_facility_table(FacilityContext context);

}  // namespace mirvest::host::facilities
