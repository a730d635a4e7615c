/*
 * Makes the app scheme known to the web engine and answers its requests from the asset store.
 * Registration happens once at start-up; after that the handler checks host and method, looks the
 * path up and turns the store's status into a reply or an engine error.
 */
#include "web/app_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "web/origin.h"

namespace mirvest::host::web {

void register_app_scheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AppSchemeHandler::AppSchemeHandler(const assets::AssetStore& store, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), store_(store) {}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kAppHost)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto response = store_.serve(url.path());
  if (response.status == 404) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The store's status is not passed on: a 500, as for an asset that does not decode, reaches the
  // page as a failed request.
  if (response.status != 200) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // The job owns the buffer: it is read after this returns, and goes when the job does.
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(response.body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(response.content_type, buffer);
}

}  // namespace mirvest::host::web
