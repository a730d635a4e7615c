// `check_for_app_update` and `install_app_update`: the manifest from the configured web
// origin, the version compare, the bundle download with progress events, the signature check,
// the install and the restart. Each call builds its own updater; nothing is kept between calls.
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <functional>
#include <optional>

#include "bridge/call_table.h"
#include "mirvest/result.h"
#include "updater/installer.h"
#include "updater/minisign.h"

namespace mirvest::host::updater {

inline constexpr char kProgressEvent[] = "mirvest://updater-progress";
inline constexpr char kManifestPath[] = "/downloads/desktop/latest.json";
inline constexpr int kLookupLimitMs = 12000;

QString config_failed_text();           // "Updater yapılandırması okunamadı."
QString check_timeout_text();           // "Güncelleme kontrolü zaman aşımına uğradı."
QString check_failed_text();            // "Güncelleme kontrolü yapılamadı."
QString install_lookup_timeout_text();  // "Güncelleme bilgisi alınırken zaman aşımı oluştu."
QString install_lookup_failed_text();   // "Güncelleme bilgisi alınamadı."
QString install_no_update_text();       // "Şu anda yeni bir güncelleme bulunamadı."
QString install_failed_text();          // "Güncelleme indirilemedi veya kurulamadı."

struct UpdaterSettings {
  QString web_origin;     // the manifest lives at its kManifestPath
  QString endpoint;       // a full manifest address instead (test builds only); empty: unused
  QByteArray public_key;  // Base64 of the minisign public-key file
  QString running_version;
  QString platform;
};

// The settings of this build (and, in builds with test hooks, MIRVEST_UPDATER_ENDPOINT and
// MIRVEST_UPDATER_PUBLIC_KEY).
UpdaterSettings configured_updater_settings();

struct Updater {
  QUrl endpoint;
  PublicKey key;
  QString running_version;
  QString platform;
};

// The manifest must come over HTTPS; plain HTTP only from a loopback address (the local
// service and the tests). Logs a warning on failure.
common::Result<Updater, QString> build_updater(const UpdaterSettings& settings);

// Where the restart after an install goes: the program to start in this process's place and
// its arguments (the same as this run's).
struct RestartRequest {
  QString program;
  QStringList arguments;
};

struct UpdaterContext {
  QThreadPool& pool;  // signature check and install
  QObject& context;   // network and completions on its thread
  std::function<void(const QString& name, const QJsonValue& payload)> emit_event;
  std::function<UpdaterSettings()> settings;
  std::function<InstallTarget()> install_target;
  // Ends this process in favour of the new version; called on success only.
  std::function<void(const RestartRequest&)> restart;
  QStringList arguments;  // this run's arguments, without the program
};

void check_for_app_update(const UpdaterContext& updater, bridge::Completion done);
void install_app_update(const UpdaterContext& updater, bridge::Completion done);

}  // namespace mirvest::host::updater
