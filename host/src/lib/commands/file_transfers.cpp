/*
 * Saves a remote file to a path the user picks, and posts a file to a storage address as a
 * multipart form. Both commands check their arguments first and answer bad ones through the
 * completion at once. After that the work passes from callback to callback: a download goes from
 * the save dialog to the HTTP reply to a file write on the pool, an upload from the decoded bytes
 * to the form body to the HTTP reply. The reply handlers are bound to the context object, which
 * must outlive the transfer for the completion to be called.
 */
#include "commands/file_transfers.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "commands/file_names.h"
#include "commands/http_client.h"

namespace mirvest::host::commands {

QString download_invalid_url_text() { return QStringLiteral("Geçersiz dosya bağlantısı."); }
QString download_scheme_text() {
  return QStringLiteral("Yalnızca http veya https dosyaları indirilebilir.");
}
QString save_dialog_failed_text() { return QStringLiteral("Kaydetme penceresi açılamadı."); }
QString download_failed_text() { return QStringLiteral("Dosya indirilemedi."); }
QString download_body_failed_text() { return QStringLiteral("Dosya verisi okunamadı."); }
QString download_write_failed_text() { return QStringLiteral("Dosya diske yazılamadı."); }
QString upload_invalid_url_text() { return QStringLiteral("Geçersiz yükleme bağlantısı."); }
QString upload_scheme_text() {
  return QStringLiteral("Yalnızca http veya https yükleme bağlantıları desteklenir.");
}
QString upload_content_type_text() {
  return QStringLiteral("Dosya türü yükleme isteğine eklenemedi.");
}
QString upload_connection_failed_text() {
  return QStringLiteral("Dosya depolama servisine güvenli bağlantı kurulamadı.");
}

namespace {

// Two kinds of refusal, because download and upload each have their own text for an unusable
// address and for a scheme that is not allowed.
enum class UrlCheck { ok, invalid, scheme };

UrlCheck check_url(const QString& text, QUrl& url) {
  url = QUrl(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.scheme().isEmpty()) return UrlCheck::invalid;
  const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
  if (!web) return UrlCheck::scheme;
  if (url.host().isEmpty()) return UrlCheck::invalid;
  return UrlCheck::ok;
}

// The client and its reply live until the answer is in; they are dropped after the reply's own
// signal handler has returned.
void dispose_later(std::shared_ptr<HttpClient> client, QNetworkReply* reply) {
  reply->deleteLater();
  // The finished handler holds one reference to the client and goes away with the reply. This
  // queued empty lambda holds another, so that the manager, which owns the reply, is not destroyed
  // while the reply is being deleted.
  QMetaObject::invokeMethod(
      qApp, [client = std::move(client)] {}, Qt::QueuedConnection);
}

// Without an HTTP answer the attribute is invalid and converts to 0, which the download's test for
// 200 to 299 rejects.
int status_of(QNetworkReply* reply) {
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Names and file names inside a part header: quotes and line breaks escaped as browsers do.
QByteArray header_value(const QString& text) {
  QByteArray bytes = text.toUtf8();
  // The name a"b.txt becomes a%22b.txt, so the quote does not end the parameter early. A percent
  // sign already in the text is left as it is.
  bytes.replace("\r", "%0D").replace("\n", "%0A").replace("\"", "%22");
  return bytes;
}

}  // namespace

// Codes outside 2xx without a text of their own get the general one with the number filled in, so
// 403 ends in "(403)."
std::optional<QString> upload_status_error(int status) {
  if (status >= 200 && status <= 299) return std::nullopt;
  if (status == 413) return QStringLiteral("Dosya boyutu izin verilen sınırı aşıyor.");
  if (status == 404) return QStringLiteral("Dosya depolama alanı hazır değil.");
  return QStringLiteral("Dosya yüklenemedi (%1).").arg(status);
}

bool is_valid_media_type(const QString& text) {
  // Type, subtype and parameter names are runs of token characters; a parameter value is a token
  // or a quoted string in which a quote or backslash must be escaped. So text/plain;
  // charset="utf-8" matches, while text (no slash) and text/plain; (no parameter after the
  // semicolon) do not. The pattern is static and compiled once.
  static const QRegularExpression pattern(QStringLiteral(
      R"(^[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+)"
      R"((?:[ \t]*;[ \t]*[!#$%&'*+.^_`|~0-9A-Za-z-]+=(?:[!#$%&'*+.^_`|~0-9A-Za-z-]+|"(?:[^"\\\x00-\x08\x0a-\x1f\x7f]|\\[^\x00-\x08\x0a-\x1f\x7f])*"))*$)"));
  return pattern.match(text).hasMatch();
}

// The boundary must not occur inside a field or the file. That is not checked here; the caller
// provides for it with a random one.
MultipartBody build_multipart_body(const QList<QPair<QString, QString>>& fields,
                                   const QString& file_name, const QByteArray& file_type,
                                   const QByteArray& file_bytes, const QByteArray& boundary) {
  QByteArray body;
  // Room for the file plus a rough 256 bytes per part: two fields and the file part give 768
  // extra. It only saves reallocations; longer headers or values still fit, because the array
  // grows.
  body.reserve(file_bytes.size() + 256 * (fields.size() + 1));
  for (const auto& [name, value] : fields) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + header_value(name) + "\"\r\n\r\n";
    body += value.toUtf8() + "\r\n";
  }
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + header_value(file_name) +
          "\"\r\n";
  if (!file_type.isEmpty()) body += "Content-Type: " + file_type + "\r\n";
  // The empty line ends the part's headers; the file bytes follow exactly as given.
  body += "\r\n";
  body += file_bytes;
  // The line break before the closing boundary belongs to the delimiter, not to the file. The two
  // trailing dashes mark the end of the form.
  body += "\r\n--" + boundary + "--\r\n";
  return {"multipart/form-data; boundary=" + boundary, body};
}

// The two spellings are looked up exactly, and the first one present wins even if its value is
// unusable. A value with no text form, such as null or an object, comes back as an empty string
// rather than nullopt, and the upload then refuses it as a media type.
std::optional<QString> content_type_from_fields(const QJsonObject& fields) {
  for (const char* name : {"Content-Type", "content-type"}) {
    const auto found = fields.constFind(QLatin1String(name));
    if (found != fields.constEnd()) return found->toVariant().toString();
  }
  return std::nullopt;
}

// A missing or null argument means an empty file, not an error. Nullopt is kept for input that
// cannot be read as bytes: broken Base64, a bad array entry, or another JSON type such as a number
// or an object.
std::optional<QByteArray> file_bytes_from_argument(const QJsonValue& value) {
  if (value.isString()) {
    // Characters outside Latin-1 turn into question marks here, which Base64 does not contain, so
    // the strict decoding rejects them instead of skipping them.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
  }
  if (!value.isArray())
    return value.isUndefined() || value.isNull() ? QByteArray() : std::optional<QByteArray>();
  const QJsonArray array = value.toArray();
  // Left uninitialised because the loop sets each byte; an early return discards the array.
  QByteArray bytes(array.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < array.size(); ++i) {
    const QJsonValue entry = array.at(i);
    const double number = entry.toDouble(-1);
    // The range is tested before the cast, since converting an out-of-range double to int is
    // undefined. 255 passes, 256 and -1 fail, and 1.5 fails because its cast gives 1. Entries that
    // are not numbers read as -1 and are refused too.
    if (!entry.isDouble() || number < 0 || number > 255 || number != static_cast<int>(number)) {
      return std::nullopt;
    }
    bytes[i] = static_cast<char>(static_cast<int>(number));
  }
  return bytes;
}

// File dialogs are widgets and need a QApplication; a plain QCoreApplication or QGuiApplication
// fails this cast.
bool native_save_dialog_available() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The parent is a function, asked anew each time a dialog opens, so the window may change or be
// absent between calls. The dialog deletes itself on closing.
SaveDialog native_save_dialog(std::function<QWidget*()> parent) {
  return [parent = std::move(parent)](const QString& suggested,
                                      std::function<void(std::optional<QString>)> answer) {
    // Opened window-modal and answered by signal: the event loop keeps running meanwhile.
    auto* dialog = new QFileDialog(parent ? parent() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggested);
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(answer));
    // The finished signal comes for accepting and for cancelling, so one handler answers both. The
    // deletion on close is deferred, so the selected files can still be read here.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, shared](int result) {
      const QStringList files = dialog->selectedFiles();
      if (result == QDialog::Accepted && !files.isEmpty()) {
        (*shared)(files.first());
      } else {
        (*shared)(std::nullopt);
      }
    });
    dialog->open();
  };
}

// A cancelled dialog counts as success without a path, so the interface shows no error. The
// download starts only once a path is chosen, and the whole body is held in memory before it is
// written.
void download_attachment_to_path(const QJsonObject& args, const TransferContext& transfer,
                                 bridge::Completion done) {
  QUrl url;
  switch (check_url(args.value(QStringLiteral("url")).toString(), url)) {
    case UrlCheck::invalid:
      return done(bridge::CallResult::failure(download_invalid_url_text()));
    case UrlCheck::scheme:
      return done(bridge::CallResult::failure(download_scheme_text()));
    case UrlCheck::ok:
      break;
  }
  const QString suggested = sanitize_file_name(args.value(QStringLiteral("fileName")).toString());
  if (!transfer.save_dialog) return done(bridge::CallResult::failure(save_dialog_failed_text()));

  // The cancel, network and write branches end in different lambdas, so they share one completion.
  auto shared_done = std::make_shared<bridge::Completion>(std::move(done));
  // The dialog may answer after this function has returned, when the caller's TransferContext may
  // be gone. The lambdas therefore capture these pointers and a copy of the flag; the pool and the
  // context themselves must live on.
  QThreadPool* pool = &transfer.pool;
  QObject* context = &transfer.context;
  const bool dev_setting = transfer.dev_setting;
  transfer.save_dialog(suggested, [=](std::optional<QString> chosen) {
    if (!chosen) return (*shared_done)(bridge::CallResult::success());
    auto built = build_local_aware_http_client(url, dev_setting);
    if (!built) return (*shared_done)(bridge::CallResult::failure(client_failed_text()));
    std::shared_ptr<HttpClient> client(std::move(*built));
    QNetworkReply* reply = client->get(url);
    QObject::connect(reply, &QNetworkReply::finished, context, [=] {
      const int status = status_of(reply);
      const QByteArray body = reply->readAll();
      // Status and transfer error are judged apart: a 404 fails the first test, while a 200 whose
      // connection breaks off midway passes it and fails the second, which has its own text.
      const bool answered = status >= 200 && status <= 299;
      const bool complete = reply->error() == QNetworkReply::NoError;
      dispose_later(client, reply);
      if (!answered) return (*shared_done)(bridge::CallResult::failure(download_failed_text()));
      if (!complete) {
        return (*shared_done)(bridge::CallResult::failure(download_body_failed_text()));
      }
      const QString path = *chosen;
      // The write runs on the pool so that a slow disk does not block the context's thread; the
      // result is brought back there. The lambda's copy of the body shares its data rather than
      // duplicating it.
      QtConcurrent::run(pool,
                        [path, body] {
                          QFile file(path);
                          // QFile buffers, so a full disk may show only at the flush. Both the
                          // byte count and the flush must succeed.
                          return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                                 file.write(body) == body.size() && file.flush();
                        })
          .then(context,
                [shared_done, path](bool written) {
                  (*shared_done)(written
                                     ? bridge::CallResult::success(
                                           target_path_to_string(QFile::encodeName(path)))
                                     : bridge::CallResult::failure(download_write_failed_text()));
                })
          .onFailed(context, [shared_done] {
            (*shared_done)(bridge::CallResult::failure(download_write_failed_text()));
          });
    });
  });
}

// The cheap checks come first, so a call refused for its address or content type never asks for
// staged bytes. The content type is used twice: as the ordinary form field it came in and as the
// header of the file part.
void upload_presigned_post(const QJsonObject& args, const TransferContext& transfer,
                           bridge::Completion done) {
  QUrl url;
  switch (check_url(args.value(QStringLiteral("url")).toString(), url)) {
    case UrlCheck::invalid:
      return done(bridge::CallResult::failure(upload_invalid_url_text()));
    case UrlCheck::scheme:
      return done(bridge::CallResult::failure(upload_scheme_text()));
    case UrlCheck::ok:
      break;
  }
  const QJsonObject fields = args.value(QStringLiteral("fields")).toObject();
  QByteArray file_type;
  if (const auto type = content_type_from_fields(fields)) {
    if (!is_valid_media_type(*type)) {
      return done(bridge::CallResult::failure(upload_content_type_text()));
    }
    file_type = type->toUtf8();
  }
  const QJsonValue file_argument = args.value(QStringLiteral("fileBytes"));
  // An object of the form {"staged": id} names bytes stored earlier. For an array, a string or
  // null, toObject gives an empty object, so no id is found and the argument is decoded directly.
  const QJsonValue staged_id = file_argument.toObject().value(QStringLiteral("staged"));
  const auto bytes =
      staged_id.isString()
          ? (transfer.take_staged ? transfer.take_staged(staged_id.toString()) : std::nullopt)
          : file_bytes_from_argument(file_argument);
  // Not a byte array: nothing that could be posted; answered as the storage would answer a
  // malformed form.
  if (!bytes) return done(bridge::CallResult::failure(*upload_status_error(400)));

  QList<QPair<QString, QString>> parts;
  // QJsonObject iterates in key order, not in the order the sender wrote. Values that are not
  // strings are sent as text, so 10 becomes "10".
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    parts.append({it.key(), it.value().toVariant().toString()});
  }
  // Two random 64-bit numbers make a clash with the file's content practically impossible. Each
  // takes at most 13 digits in base 36, so the boundary has at most 8 + 26 = 34 characters, within
  // the 70 that MIME allows.
  const QByteArray boundary = "mirvest-" +
                              QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                              QByteArray::number(QRandomGenerator::global()->generate64(), 36);
  const MultipartBody multipart = build_multipart_body(
      parts, args.value(QStringLiteral("fileName")).toString(), file_type, *bytes, boundary);

  auto built = build_local_aware_http_client(url, transfer.dev_setting);
  if (!built) return done(bridge::CallResult::failure(client_failed_text()));
  std::shared_ptr<HttpClient> client(std::move(*built));
  QNetworkReply* reply = client->post(url, multipart.content_type, multipart.body);
  auto shared_done = std::make_shared<bridge::Completion>(std::move(done));
  QObject::connect(reply, &QNetworkReply::finished, &transfer.context, [=] {
    // The status alone decides. No status at all means that no HTTP answer came, for instance
    // after a refused connection or a failed TLS handshake, and gets the connection text instead
    // of a number.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    dispose_later(client, reply);
    if (!status.isValid()) {
      return (*shared_done)(bridge::CallResult::failure(upload_connection_failed_text()));
    }
    const auto error = upload_status_error(status.toInt());
    (*shared_done)(error ? bridge::CallResult::failure(*error) : bridge::CallResult::success());
  });
}

}  // namespace mirvest::host::commands
