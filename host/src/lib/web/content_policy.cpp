/*
 * Turns the configured service origins into one Content-Security-Policy string. Each configured
 * text is normalised to an origin, expanded into a web and a socket source list, and merged
 * without duplicates. Those lists then feed the directives: images, media and fonts take the web
 * sources, connections take both kinds, and scripts, styles and workers take none of them.
 * Development mode only adds to the lists, so what production allows is allowed there too.
 */
#include "web/content_policy.h"

#include <QHostAddress>
#include <QUrl>

#include "web/origin.h"

namespace mirvest::host::web {
namespace {

// Sources for one configured origin: its http(s) form for loading and its ws(s) form for
// sockets. A secure origin with a host name admits its subdomains too, where the service keeps
// storage and media hosts; a plain-http origin (a local service) is taken as it stands.
struct OriginSources {
  QStringList web;
  QStringList socket;
};

OriginSources sources_for(const QString& configured) {
  const QUrl url(configured.trimmed(), QUrl::StrictMode);
  QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("ws")) scheme = QStringLiteral("http");
  if (scheme == QLatin1String("wss")) scheme = QStringLiteral("https");
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
  QUrl web_url = url;
  // The scheme is changed before origin_of runs, so that a default port is judged against http or
  // https and dropped in both forms.
  web_url.setScheme(scheme);
  const QString web_origin = origin_of(web_url);
  if (web_origin.isEmpty()) return {};
  const bool secure = scheme == QLatin1String("https");
  const QString socket_scheme = secure ? QStringLiteral("wss") : QStringLiteral("ws");
  const QString host_and_port = web_origin.mid(scheme.size() + 3);

  OriginSources sources;
  sources.web << web_origin;
  sources.socket << socket_scheme + QStringLiteral("://") + host_and_port;
  const QString host = url.host().toLower();
  // An IP address has no subdomains, and a "*." before one would not be a valid source; localhost
  // is kept exact as well.
  const bool wildcard = secure && QHostAddress(host).isNull() && host != QLatin1String("localhost");
  if (wildcard) {
    sources.web << scheme + QStringLiteral("://*.") + host_and_port;
    sources.socket << socket_scheme + QStringLiteral("://*.") + host_and_port;
  }
  return sources;
}

// Keeps first-seen order. Origins that share a host, such as a web site and an API under different
// paths, would otherwise repeat their sources in each directive.
void append_unique(QStringList& list, const QStringList& items) {
  for (const auto& item : items) {
    if (!list.contains(item)) list << item;
  }
}

QString directive(const QString& name, const QStringList& sources) {
  return name + u' ' + sources.join(u' ');
}

// The "*" stands for any port. The host names are spelled out because a policy compares them as
// text: localhost does not cover 127.0.0.1.
const QStringList kLocalWeb{
    QStringLiteral("http://localhost:*"), QStringLiteral("https://localhost:*"),
    QStringLiteral("http://127.0.0.1:*"), QStringLiteral("https://127.0.0.1:*")};
const QStringList kLocalConnect{
    QStringLiteral("http://localhost:*"), QStringLiteral("https://localhost:*"),
    QStringLiteral("ws://localhost:*"),   QStringLiteral("wss://localhost:*"),
    QStringLiteral("http://127.0.0.1:*"), QStringLiteral("https://127.0.0.1:*"),
    QStringLiteral("ws://127.0.0.1:*"),   QStringLiteral("wss://127.0.0.1:*")};

}  // namespace

std::optional<PolicyMode> policy_mode_from_text(const QString& text) {
  if (text == QLatin1String("production")) return PolicyMode::production;
  if (text == QLatin1String("development")) return PolicyMode::development;
  return std::nullopt;
}

QString content_security_policy(PolicyMode mode, const ServiceOrigins& origins) {
  QStringList service;
  QStringList sockets;
  QStringList configured{origins.web, origins.api};
  configured << origins.media;
  for (const auto& origin : configured) {
    const auto sources = sources_for(origin);
    append_unique(service, sources.web);
    append_unique(sockets, sources.socket);
  }
  const bool dev = mode == PolicyMode::development;
  const QString self = QStringLiteral("'self'");
  // A scheme source: the bare "app:" with no host matches any URL of that scheme.
  const QString app = QString::fromLatin1(kAppScheme) + u':';
  const QString data = QStringLiteral("data:");
  const QString blob = QStringLiteral("blob:");

  QStringList loadable = service;
  if (dev) loadable << kLocalWeb;
  // 'wasm-unsafe-eval' permits compiling WebAssembly without opening eval for JavaScript; only
  // development adds the latter.
  QStringList script{self, QStringLiteral("'wasm-unsafe-eval'")};
  if (dev) script << QStringLiteral("'unsafe-eval'");
  // The host's own origin is the app scheme: named so that a page served by the development
  // server may still reach it (the bridge itself rides the web channel, outside the policy).
  QStringList connect{self, app};
  // The bridge origins skip sources_for and go in exactly as given, so they get no subdomain or
  // socket form, and they appear in connect-src alone: the page may post to them but not load
  // images or media from them.
  connect << service << sockets << origins.bridge;
  if (dev) connect << kLocalConnect;

  return QStringList{
      directive(QStringLiteral("default-src"), {self, app, data, blob}),
      directive(QStringLiteral("base-uri"), {self}),
      directive(QStringLiteral("form-action"), {self}),
      directive(QStringLiteral("object-src"), {QStringLiteral("'none'")}),
      directive(QStringLiteral("frame-ancestors"), {QStringLiteral("'none'")}),
      directive(QStringLiteral("img-src"), QStringList{self, app, data, blob} + loadable),
      directive(QStringLiteral("media-src"), QStringList{self, app, data, blob} + loadable),
      directive(QStringLiteral("font-src"), QStringList{self, data} + loadable),
      directive(QStringLiteral("style-src"), {self, QStringLiteral("'unsafe-inline'")}),
      directive(QStringLiteral("script-src"), script),
      directive(QStringLiteral("worker-src"), {self, blob}),
      directive(QStringLiteral("connect-src"), connect),
  }
      .join(QStringLiteral("; "));
}

}  // namespace mirvest::host::web
