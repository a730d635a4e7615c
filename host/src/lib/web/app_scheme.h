// The "app" scheme that serves the embedded interface at app://localhost.
#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "assets/asset_store.h"

namespace mirvest::host::web {

// Must run before QApplication exists. Secure and local, so the page is a secure context
// (microphone, worklets, WebRTC) and may load its own modules with CORS.
void register_app_scheme();

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  // The store must outlive the handler.
  explicit AppSchemeHandler(const assets::AssetStore& store, QObject* parent = nullptr);

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const assets::AssetStore& store_;
};

}  // namespace mirvest::host::web
