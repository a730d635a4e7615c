// The interface's page: it stays on its own origin, opens no windows, and gets capture and
// notification permissions only for that origin.
#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace mirvest::host::web {

class GuardedPage : public QWebEnginePage {
  Q_OBJECT
 public:
  // `allowed_origin` is any URL of the one origin the page may show.
  GuardedPage(QWebEngineProfile* profile, QUrl allowed_origin, QObject* parent = nullptr);

  static bool is_granted_feature(Feature feature);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  void on_permission_request(const QUrl& security_origin, Feature feature);

  QUrl allowed_origin_;
};

}  // namespace mirvest::host::web
