// A loopback HTTP endpoint where the page puts a file's bytes before `upload_presigned_post`
// takes them by id. A Blob posted with fetch() leaves the interface thread at once; the same
// bytes as JSON over the bridge hold it for seconds (bench/host-upload.mjs).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <optional>

namespace mirvest::host::commands {

class FileStaging : public QObject {
  Q_OBJECT
 public:
  // `allowed_origin`: the page's origin, the only one the answers admit (CORS).
  explicit FileStaging(QString allowed_origin, QObject* parent = nullptr);

  // Listens on 127.0.0.1 at a free port; false when it cannot.
  bool listen();
  QString origin() const;  // "http://127.0.0.1:<port>"; empty when not listening
  // Where the page posts: the origin and a secret path of this run.
  QString upload_url() const;

  // The bytes staged under `id`, removed from the store; empty when unknown.
  std::optional<QByteArray> take(const QString& id);

 private:
  void serve(QTcpSocket* socket);

  QString allowed_origin_;
  QByteArray secret_;
  QTcpServer server_;
  QHash<QString, QByteArray> staged_;
};

}  // namespace mirvest::host::commands
