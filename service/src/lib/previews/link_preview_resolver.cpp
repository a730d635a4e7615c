/*
 * Turns an address from a client into a JSON preview of the page without blocking: each request
 * gets a Job that ends by fulfilling a future. Control passes through visit, checked, fetch and
 * answered; a redirect goes back to visit with the new address, and a refused connection goes back
 * to fetch with the next one. Success, failure and the deadline all end in finish, which takes
 * effect once. The resolver then remembers successful answers under the text the client asked for.
 */
#include "previews/link_preview_resolver.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <memory>

#include "http/json_fields.h"
#include "previews/address_policy.h"
#include "previews/page_meta.h"

namespace mirvest::service::previews {
namespace {

using http::ApiError;
using http::Response;

constexpr int kMaxUrlLength = 2048;

ApiError unavailable(const QString& reason) {
  return ApiError::of(422, "link_previews.unavailable", {{"reason", reason}});
}

// QUrl holds the scheme in lower case, so HTTP in capitals matches too.
bool web_scheme(const QUrl& url) { return url.scheme() == u"http" || url.scheme() == u"https"; }

// One resolution: address checks, the request, redirects, the answer. Deletes itself.
class Job : public QObject {
 public:
  Job(QObject* parent, QNetworkAccessManager& network, const HostLookup& lookup,
      bool allow_loopback, const ResolverLimits& limits, QString shown_url)
      : QObject(parent),
        network_(network),
        lookup_(lookup),
        allow_loopback_(allow_loopback),
        limits_(limits),
        shown_url_(std::move(shown_url)) {
    promise_.start();
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { finish(unavailable("timeout")); });
    // Started once for the whole job, so lookups, redirects and further addresses share one time
    // budget.
    deadline_.start(limits_.timeout_ms);
  }

  QFuture<Response> future() { return promise_.future(); }

  void visit(const QUrl& url) {
    if (!url.isValid() || !web_scheme(url) || url.host().isEmpty()) {
      finish(ApiError::of(400, "link_previews.url_invalid"));
      return;
    }
    current_ = url;
    // A host that is a name gives a null address here. A numeric address needs no lookup but still
    // goes through checked.
    const QHostAddress literal(url.host());
    if (!literal.isNull()) {
      checked({literal});
      return;
    }
    lookup_(url.host(), this, [this](const QHostInfo& info) {
      checked(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
  }

 private:
  // Every address of the host must be one the service may reach.
  void checked(const QList<QHostAddress>& addresses) {
    // A lookup may answer after the deadline has ended the job but before the job is deleted.
    if (done_) return;
    if (addresses.isEmpty()) {
      finish(unavailable("host_not_found"));
      return;
    }
    // One refused address refuses the host, even if the others are public, because fetch may go on
    // to any of them.
    for (const QHostAddress& address : addresses) {
      if (!may_fetch_from(address, allow_loopback_)) {
        finish(ApiError::of(400, "link_previews.address_refused", {{"host", current_.host()}}));
        return;
      }
    }
    addresses_ = addresses;
    next_address_ = 0;
    fetch();
  }

  // The request goes to a checked address; the name still travels in Host, and for HTTPS it is
  // the name the certificate must carry (and the SNI), as if the name had been connected to.
  void fetch() {
    QUrl target = current_;
    // The index moves on here, so a later fetch takes the next address. With the address in the
    // URL the name is not looked up again, so the connection goes to what checked has seen.
    target.setHost(addresses_.at(next_address_++).toString());
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // HTTP/2 would name the address, not the host, as the request's authority.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setPeerVerifyName(current_.host(QUrl::FullyEncoded));
    request.setRawHeader("Host", host_header());
    request.setRawHeader("Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.1");
    request.setRawHeader("User-Agent", "MirvestLinkPreview/1.0");
    reply_ = network_.get(request);
    reply_->setParent(this);
    body_.clear();
    truncated_ = false;
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
      // body_ does not grow past max_bytes: with a limit of 100 and 90 held, at most 10 are read.
      body_ += reply_->read(limits_.max_bytes - body_.size());
      // The head of a page is at its start: past the limit the rest is not needed.
      if (body_.size() >= limits_.max_bytes) {
        // Set before abort, which can emit finished at once: answered must see that the error
        // comes from the limit.
        truncated_ = true;
        reply_->abort();
      }
    });
    connect(reply_, &QNetworkReply::finished, this, [this] { answered(); });
  }

  QByteArray host_header() const {
    QByteArray host = current_.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without brackets: ::1 with port 8080 becomes [::1]:8080. A port of
    // -1 means the URL names none.
    if (host.contains(':')) host = '[' + host + ']';
    if (current_.port() != -1) host += ':' + QByteArray::number(current_.port());
    return host;
  }

  // A name with several addresses: one that cannot be connected to is not the end.
  bool unreachable(const QNetworkReply& reply) const {
    switch (reply.error()) {
      case QNetworkReply::ConnectionRefusedError:
      case QNetworkReply::HostNotFoundError:
      case QNetworkReply::UnknownNetworkError:
        return true;
      default:
        return false;
    }
  }

  void answered() {
    if (done_) return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 404 also sets an error on the reply, but it has a status, so the status checks below
    // handle it. The status is 0 when no response header arrived.
    if (reply_->error() != QNetworkReply::NoError && !truncated_ && status == 0) {
      if (unreachable(*reply_) && next_address_ < addresses_.size()) {
        reply_->deleteLater();
        reply_ = nullptr;
        fetch();
        return;
      }
      finish(unavailable("network"));
      return;
    }
    if (status >= 300 && status < 400 && reply_->hasRawHeader("Location")) {
      // With max_redirects at 3, the third redirect is followed and the fourth refused.
      if (++redirects_ > limits_.max_redirects) {
        finish(unavailable("too_many_redirects"));
        return;
      }
      // Location may be relative: c from /a/b gives /a/c. visit then repeats the scheme, lookup
      // and address checks for the new target.
      const QUrl next = current_.resolved(QUrl::fromEncoded(reply_->rawHeader("Location")));
      reply_->deleteLater();
      reply_ = nullptr;
      visit(next);
      return;
    }
    if (status < 200 || status >= 300) {
      finish(unavailable("status"));
      return;
    }
    const QByteArray type =
        reply_->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
    // Testing the prefix lets a type with a charset after it pass; a missing header is refused.
    if (!type.startsWith("text/html") && !type.startsWith("application/xhtml+xml")) {
      finish(unavailable("not_html"));
      return;
    }
    finish(Response::json(preview_of(body_, current_, shown_url_)));
  }

  void finish(const Response& response) {
    if (done_) return;
    done_ = true;
    deadline_.stop();
    if (reply_) {
      // Disconnected first, so that abort does not call answered again.
      reply_->disconnect(this);
      reply_->abort();
    }
    promise_.addResult(response);
    promise_.finish();
    // Deletion is deferred because the calling methods are still running on this object.
    deleteLater();
  }
  void finish(const ApiError& error) { finish(Response::error(error)); }

  QNetworkAccessManager& network_;
  const HostLookup& lookup_;
  bool allow_loopback_;
  ResolverLimits limits_;
  QString shown_url_;
  QPromise<Response> promise_;
  QTimer deadline_;
  QUrl current_;
  QList<QHostAddress> addresses_;
  qsizetype next_address_ = 0;
  QPointer<QNetworkReply> reply_;
  QByteArray body_;
  bool truncated_ = false;
  bool done_ = false;
  int redirects_ = 0;
};

}  // namespace

LinkPreviewResolver::LinkPreviewResolver(bool allow_loopback, ResolverLimits limits,
                                         HostLookup lookup)
    : allow_loopback_(allow_loopback), limits_(limits), lookup_(std::move(lookup)) {
  if (!lookup_) {
    lookup_ = [](const QString& host, QObject* context,
                 std::function<void(const QHostInfo&)> done) {
      QHostInfo::lookupHost(host, context, std::move(done));
    };
  }
  // Pages are fetched directly, never through a proxy from the environment.
  network_.setProxy(QNetworkProxy::NoProxy);
}

QFuture<Response> LinkPreviewResolver::resolve(const QString& text) {
  auto* job = new Job(this, network_, lookup_, allow_loopback_, limits_, text);
  QFuture<Response> future = job->future().then(this, [this, text](const Response& response) {
    if (response.status == 200) {
      fetched_.remember(text, QJsonDocument::fromJson(response.body).object());
    }
    return response;
  });
  // Called after the continuation is attached, as a malformed address ends the job within this
  // call. StrictMode refuses malformed text instead of correcting it.
  job->visit(QUrl(text, QUrl::StrictMode));
  return future;
}

void LinkPreviewResolver::add_routes(http::Router& router) {
  router.add(http::Method::post, "/api/link-previews/resolve", http::Access::user,
             [this](const http::RequestContext& c) { return resolve_request(c); });
}

http::Outcome LinkPreviewResolver::resolve_request(const http::RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(url, http::JsonFields(*body).required_string(
                       "url", ApiError::of(400, "link_previews.url_invalid")));
  // The trimmed text is also the key of the remembered preview, so spaces around an address do not
  // make a second entry.
  const QString trimmed = url->trimmed();
  if (trimmed.size() > kMaxUrlLength) {
    return ApiError::of(400, "link_previews.url_invalid", {{"maxLength", kMaxUrlLength}});
  }
  return resolve(trimmed);
}

}  // namespace mirvest::service::previews
