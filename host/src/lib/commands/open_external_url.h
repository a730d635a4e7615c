// `open_external_url`: opens an http or https address in the user's default browser.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <optional>

#include "bridge/call_table.h"

namespace mirvest::host::commands {

// The failure texts of the command, exactly as the interface shows them.
QString invalid_url_text();         // "Geçersiz bağlantı."
QString scheme_not_allowed_text();  // "Yalnızca http veya https bağlantıları açılabilir."
QString opener_failed_text();       // "Varsayılan tarayıcı başlatılamadı."
QString worker_failed_text();       // "Bağlantı açılamadı."

struct ExternalUrl {
  QUrl url;  // valid when `error` is empty
  QString error;
};

// Parses and checks the address; the URL is returned in its normalised form.
ExternalUrl parse_external_url(const QString& text);

// The system's URL opener: MIRVEST_URL_OPENER when set, else xdg-open.
QString url_opener_program();

// Starts `opener` detached with the URL as its only argument and returns once it has started,
// without waiting for it. Empty on success, else the failure text.
std::optional<QString> open_url_in_default_browser(const QUrl& url, const QString& opener);

// The command: checks on the calling thread, starts the opener on `pool`, and completes on the
// thread of `context`.
void open_external_url(const QJsonObject& args, QThreadPool& pool, QObject& context,
                       bridge::Completion done);

}  // namespace mirvest::host::commands
