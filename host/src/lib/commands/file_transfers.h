// `download_attachment_to_path` and `upload_presigned_post`: saving an attachment where the
// user picks, and posting a file to the object storage with a presigned form. Each call builds
// its own client; several run at once. Only the save dialog touches the window's thread, and it
// does not block it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <optional>

#include "bridge/call_table.h"

namespace mirvest::host::commands {

// Download failures.
QString download_invalid_url_text();   // "Geçersiz dosya bağlantısı."
QString download_scheme_text();        // "Yalnızca http veya https dosyaları indirilebilir."
QString save_dialog_failed_text();     // "Kaydetme penceresi açılamadı."
QString download_failed_text();        // "Dosya indirilemedi."
QString download_body_failed_text();   // "Dosya verisi okunamadı."
QString download_write_failed_text();  // "Dosya diske yazılamadı."
// Upload failures.
QString upload_invalid_url_text();  // "Geçersiz yükleme bağlantısı."
QString upload_scheme_text();  // "Yalnızca http veya https yükleme bağlantıları desteklenir."
QString upload_content_type_text();       // "Dosya türü yükleme isteğine eklenemedi."
QString upload_connection_failed_text();  // "Dosya depolama servisine güvenli bağlantı kurulamadı."

// The failure text of an upload answered with `status`; empty for 2xx.
std::optional<QString> upload_status_error(int status);

// A media type as HTTP defines it: type "/" subtype, then optional "; name=value" parameters.
bool is_valid_media_type(const QString& text);

struct MultipartBody {
  QByteArray content_type;  // multipart/form-data; boundary=...
  QByteArray body;
};

// Every field as a text part, then the part "file" last. `file_type` empty: the file part has
// no content type.
MultipartBody build_multipart_body(const QList<QPair<QString, QString>>& fields,
                                   const QString& file_name, const QByteArray& file_type,
                                   const QByteArray& file_bytes, const QByteArray& boundary);

// The content type for the file part: "Content-Type", else "content-type", else none.
std::optional<QString> content_type_from_fields(const QJsonObject& fields);

// `fileBytes` as the contract gives it (an array of byte values) or, from the interface's own
// wrapper, the same bytes as Base64 text, which travels over the bridge far faster.
std::optional<QByteArray> file_bytes_from_argument(const QJsonValue& value);

// Answers the save dialog: the chosen path, or nullopt when the user cancelled. Runs on the
// window's thread and must not block it.
using SaveDialog = std::function<void(const QString& suggested_name,
                                      std::function<void(std::optional<QString>)> answer)>;

// The native save dialog, window-modal on `parent` when given. Fails (returns false) without a
// widget application.
bool native_save_dialog_available();
SaveDialog native_save_dialog(std::function<QWidget*()> parent);

struct TransferContext {
  QThreadPool& pool;  // file writes
  QObject& context;   // completions come back on its thread
  SaveDialog save_dialog;
  bool dev_setting;  // see build_local_aware_http_client
  // Bytes the page staged on the loopback endpoint (see file_staging.h), by id.
  std::function<std::optional<QByteArray>(const QString& id)> take_staged = {};
};

void download_attachment_to_path(const QJsonObject& args, const TransferContext& transfer,
                                 bridge::Completion done);
void upload_presigned_post(const QJsonObject& args, const TransferContext& transfer,
                           bridge::Completion done);

}  // namespace mirvest::host::commands
