// The floor the desktop host's start-up and memory are measured against: Qt WebEngine alone, a
// bare web view of the host's window size showing a one-line page that sets the mark the host's
// interface sets at its first render. Built with the project for the benchmarks, never shipped.
//
// MIRVEST_REFERENCE_PAGE picks what the view shows, to split the host's cost into its parts:
//   (unset)       the one-line page given inline;
//   scheme        the same page from an app:// scheme handler, as the host serves its files;
//   a folder      an interface build served from that folder through the scheme handler: the
//                 interface in the bare engine, without the host's bridge, keyring and tray (it
//                 then starts as in a plain browser, on the sign-in page).
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

const QByteArray kPage = "<script>performance.mark('mirvest:first-render')</script>";

QByteArray content_type(const QString& path) {
  static const QList<QPair<QString, QByteArray>> kTypes{
      {".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"},     {".png", "image/png"},      {".json", "application/json"},
      {".wasm", "application/wasm"}, {".woff2", "font/woff2"},   {".mp3", "audio/mpeg"},
  };
  for (const auto& [suffix, type] : kTypes) {
    if (path.endsWith(suffix)) return type;
  }
  return "application/octet-stream";
}

class Handler : public QWebEngineUrlSchemeHandler {
 public:
  explicit Handler(QString folder) : folder_(std::move(folder)) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    QString path = job->requestUrl().path();
    if (path.isEmpty() || path == QLatin1String("/")) path = QStringLiteral("/index.html");
    QByteArray body;
    if (folder_.isEmpty()) {
      body = kPage;
    } else {
      if (path.contains(QLatin1String(".."))) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
      }
      QFile file(folder_ + path);
      if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
      }
      body = file.readAll();
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(folder_.isEmpty() ? QByteArray("text/html") : content_type(path), buffer);
  }

 private:
  QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
  const QString page = qEnvironmentVariable("MIRVEST_REFERENCE_PAGE");
  if (!page.isEmpty()) {
    QWebEngineUrlScheme scheme("app");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1280, 800);
  Handler handler(page == QLatin1String("scheme") ? QString() : page);
  if (page.isEmpty()) {
    view.setHtml(QString::fromLatin1(kPage));
  } else {
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("app", &handler);
    view.load(QUrl(QStringLiteral("app://localhost/")));
  }
  view.show();
  return QApplication::exec();
}
