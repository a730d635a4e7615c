#include <gtest/gtest.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "previews/address_policy.h"
#include "previews/link_preview_resolver.h"
#include "support/page_server.h"
#include "support/test_service.h"

namespace mirvest::service::testing {
namespace {

const QByteArray kHtml = "Content-Type: text/html; charset=utf-8\r\n";

class LinkPreviews : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    auth = bearer(service.sign_up("reader").access_token);
    site.add("/page", {200, kHtml,
                       "<html><head><title>Plain title</title>"
                       "<meta property=\"og:title\" content=\"Tom &amp; Jerry&#39;s\">"
                       "<meta property='og:description' content='A cat &#x26; a mouse'>"
                       "<meta property=\"og:site_name\" content=\"Cartoons\">"
                       "<meta content=\"/img/cover.png\" property=\"og:image\">"
                       "</head><body>hi</body></html>"});
    site.add("/plain", {200, kHtml,
                        "<title>\n  Just a   title </title>"
                        "<meta name=\"description\" content=\"Described\">"
                        "<meta name=\"twitter:image\" content=\"ftp://nope/x.png\">"});
    site.add("/hop", {302, "Location: /page\r\n", ""});
    site.add("/loop", {302, "Location: /loop\r\n", ""});
    site.add("/to-private", {301, "Location: http://10.0.0.1/admin\r\n", ""});
    site.add("/text", {200, "Content-Type: text/plain\r\n", "<title>not html</title>"});
    site.add("/big", {200, kHtml, "<title>Big</title>" + QByteArray(3 * 1024 * 1024, ' ')});
  }

  HttpReply resolve(const QString& url, TestService* on = nullptr) {
    TestService& target = on ? *on : service;
    return target.client().post("/api/link-previews/resolve", {{"url", url}}, auth);
  }

  TestService service{[](app::Options& o) { o.link_previews_allow_loopback = true; }};
  PageServer site;
  Headers auth;
};

TEST_F(LinkPreviews, ReadsMetaTagsOfTheFetchedPage) {
  const HttpReply page = resolve(site.url("/page"));
  ASSERT_EQ(page.status, 200) << page.body.toStdString();
  EXPECT_EQ(page.json(), (QJsonObject{{"url", site.url("/page")},
                                      {"siteName", "Cartoons"},
                                      {"title", "Tom & Jerry's"},
                                      {"description", "A cat & a mouse"},
                                      {"imageUrl", site.url("/img/cover.png")}}));

  const QJsonObject plain = resolve(site.url("/plain")).json();
  EXPECT_EQ(plain["title"], "Just a title");
  EXPECT_EQ(plain["description"], "Described");
  EXPECT_TRUE(plain["siteName"].isNull());
  EXPECT_TRUE(plain["imageUrl"].isNull()) << "only web addresses are images";

  // A redirect is followed; the preview keeps the address that was asked for.
  const QJsonObject hopped = resolve(site.url("/hop")).json();
  EXPECT_EQ(hopped["title"], "Tom & Jerry's");
  EXPECT_EQ(hopped["url"], site.url("/hop"));
  // By name: the system's answer is checked, then connected to.
  const HttpReply named = resolve(site.url("/plain", "localhost"));
  EXPECT_EQ(named.json()["title"], "Just a title") << named.body.toStdString();
  EXPECT_EQ(site.hosts().last(), "localhost:" + QByteArray::number(site.port()));
  // Past the size limit the page's start is still read.
  EXPECT_EQ(resolve(site.url("/big")).json()["title"], "Big");
}

TEST_F(LinkPreviews, RefusesWhatItMustNotOrCannotRead) {
  struct Case {
    QString url;
    int status;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"ftp://example.com/file", 400, "link_previews.url_invalid"},
      {"not an address", 400, "link_previews.url_invalid"},
      {"http://10.1.2.3/", 400, "link_previews.address_refused"},
      {"http://192.168.1.1/router", 400, "link_previews.address_refused"},
      {"http://169.254.169.254/latest/meta-data", 400, "link_previews.address_refused"},
      {"http://[fe80::1]/", 400, "link_previews.address_refused"},
      {"http://[::ffff:10.0.0.1]/", 400, "link_previews.address_refused"},
      {"http://0.0.0.0/", 400, "link_previews.address_refused"},
      {site.url("/to-private"), 400, "link_previews.address_refused"},
      {site.url("/loop"), 422, "link_previews.unavailable"},
      {site.url("/text"), 422, "link_previews.unavailable"},
      {site.url("/missing"), 422, "link_previews.unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    const HttpReply reply = resolve(c.url);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code);
  }
  EXPECT_EQ(
      service.client().post("/api/link-previews/resolve", {{"url", site.url("/page")}}).status,
      401);
  EXPECT_EQ(service.client().post("/api/link-previews/resolve", {{"url", 5}}, auth).status, 400);
}

TEST_F(LinkPreviews, LoopbackNeedsTheDevelopmentSetting) {
  TestService strict;
  ASSERT_TRUE(strict.started());
  auth = bearer(strict.sign_up("reader").access_token);
  const int before = site.hits();
  for (const QString& url :
       {site.url("/page"), QStringLiteral("http://localhost:%1/page").arg(site.port()),
        QStringLiteral("http://[::1]:%1/page").arg(site.port())}) {
    SCOPED_TRACE(url.toStdString());
    EXPECT_EQ(resolve(url, &strict).code(), "link_previews.address_refused");
  }
  EXPECT_EQ(site.hits(), before) << "refused before any connection";
}

// A name service the test controls. A name may answer a loopback address once and a private one
// afterwards, as a rebinding name would.
class Names {
 public:
  void set(const QString& name, QList<QHostAddress> first, QList<QHostAddress> later = {}) {
    answers_.insert(name, {std::move(first), std::move(later)});
  }
  previews::HostLookup lookup() {
    return [this](const QString& host, QObject*, std::function<void(const QHostInfo&)> done) {
      asked_.append(host);
      QHostInfo info;
      auto& [first, later] = answers_[host];
      info.setAddresses(first);
      if (!later.isEmpty()) first = later;
      if (info.addresses().isEmpty()) info.setError(QHostInfo::HostNotFound);
      done(info);
    };
  }
  const QStringList& asked() const { return asked_; }

 private:
  QHash<QString, std::pair<QList<QHostAddress>, QList<QHostAddress>>> answers_;
  QStringList asked_;
};

const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));
const QHostAddress kPrivate(QStringLiteral("10.0.0.1"));

http::Response resolve_with(previews::LinkPreviewResolver& resolver, const QString& url) {
  QFuture<http::Response> future = resolver.resolve(url);
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (future.isFinished()) loop.quit();
  });
  tick.start(2);
  if (!future.isFinished()) loop.exec();
  return future.result();
}

QJsonObject json_of(const http::Response& response) {
  return QJsonDocument::fromJson(response.body).object();
}

TEST(PreviewConnections, GoToTheCheckedAddressForEveryHop) {
  PageServer site;
  site.add("/page", {200, kHtml, "<title>Landed</title>"});
  Names names;
  names.set("rebind.test", {kLoopback}, {kPrivate});
  names.set("first.test", {kLoopback});
  names.set("second.test", {kLoopback});
  names.set("inside.test", {kPrivate});
  names.set("twice.test", {QHostAddress(QStringLiteral("127.0.0.2")), kLoopback});
  site.add("/away", {302, "Location: " + site.url("/page", "second.test").toUtf8() + "\r\n", ""});
  site.add("/inside", {302, "Location: http://inside.test/admin\r\n", ""});
  previews::LinkPreviewResolver resolver(true, {}, names.lookup());
  const QByteArray port = QByteArray::number(site.port());

  // The name is looked up once, and what was checked is what is connected to: the second
  // answer (a private address) is never asked for.
  http::Response answer = resolve_with(resolver, site.url("/page", "rebind.test"));
  ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  EXPECT_EQ(json_of(answer)["title"], "Landed");
  EXPECT_EQ(names.asked(), QStringList{"rebind.test"});
  EXPECT_EQ(site.hosts(), QList<QByteArray>{"rebind.test:" + port}) << "the name travels in Host";

  answer = resolve_with(resolver, site.url("/away", "first.test"));
  ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  EXPECT_EQ(json_of(answer)["url"], site.url("/away", "first.test"));
  EXPECT_EQ(names.asked().mid(1), (QStringList{"first.test", "second.test"}));
  EXPECT_EQ(site.hosts().mid(1), (QList<QByteArray>{"first.test:" + port, "second.test:" + port}));

  const int hits = site.hits();
  answer = resolve_with(resolver, site.url("/inside", "first.test"));
  EXPECT_EQ(json_of(answer)["code"], "link_previews.address_refused");
  EXPECT_EQ(site.hits(), hits + 1) << "the hop to a private address is never made";

  // Of several checked addresses, one that refuses the connection gives way to the next.
  answer = resolve_with(resolver, site.url("/page", "twice.test"));
  EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
}

// A certificate for the made-up name "preview.test", for these tests only.
constexpr char kTestCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBnjCCAUSgAwIBAgIUPgZReR/s8DszuEVl0l2FG0skzh4wCgYIKoZIzj0EAwIw
FzEVMBMGA1UEAwwMcHJldmlldy50ZXN0MCAXDTI2MTIxNTA4NDcyNVoYDzIxMjYx
MTIxMDg0NzI1WjAXMRUwEwYDVQQDDAxwcmV2aWV3LnRlc3QwWTATBgcqhkjOPQIB
BggqhkjOPQMBBwNCAAR6SOsI176AdPEgPhfkw4OW35Rubrjn5L2R0ijoGvy+Xanr
CSkX7/hybBvHnMDHll9+EwC90Rq6WmNEJ4Tlk8wKo2wwajAdBgNVHQ4EFgQUCNXs
/M7DBh/OLYHFWvjtUbXQLykwHwYDVR0jBBgwFoAUCNXs/M7DBh/OLYHFWvjtUbXQ
LykwFwYDVR0RBBAwDoIMcHJldmlldy50ZXN0MA8GA1UdEwEB/wQFMAMBAf8wCgYI
KoZIzj0EAwIDSAAwRQIhAPpRe9NEKXeqT/yAwq0hIwZtP/rsViewq5GKHFIPgjed
AiBHB+0BHxtCHHeh5gyItB04ZvhyDVtb92sgBGlL0RIL3w==
-----END CERTIFICATE-----
)";
constexpr char kTestCertificateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgEviwV56U4ommf+Vk
Z9XhxGRaUR57plctZCTXhmqPI8mhRANCAAR6SOsI176AdPEgPhfkw4OW35Rubrjn
5L2R0ijoGvy+XanrCSkX7/hybBvHnMDHll9+EwC90Rq6WmNEJ4Tlk8wK
-----END PRIVATE KEY-----
)";

TEST(PreviewConnections, HttpsStillChecksTheNameOnTheCertificate) {
  const QSslCertificate certificate(QByteArray(kTestCertificate), QSsl::Pem);
  ASSERT_FALSE(certificate.isNull());
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(certificate);
  tls.setPrivateKey(QSslKey(QByteArray(kTestCertificateKey), QSsl::Ec));
  PageServer site(tls);
  site.add("/page", {200, kHtml, "<title>Secure</title>"});

  // The fetch trusts the test certificate as it would a public authority.
  const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
  QSslConfiguration trusting = saved;
  trusting.addCaCertificate(certificate);
  QSslConfiguration::setDefaultConfiguration(trusting);
  Names names;
  names.set("preview.test", {kLoopback});
  names.set("impostor.test", {kLoopback});
  previews::LinkPreviewResolver resolver(true, {}, names.lookup());

  const http::Response named = resolve_with(resolver, site.url("/page", "preview.test"));
  const http::Response impostor = resolve_with(resolver, site.url("/page", "impostor.test"));
  const http::Response by_address = resolve_with(resolver, site.url("/page"));
  QSslConfiguration::setDefaultConfiguration(saved);

  EXPECT_EQ(named.status, 200) << named.body.toStdString();
  EXPECT_EQ(json_of(named)["title"], "Secure");
  EXPECT_EQ(site.hosts().value(0), "preview.test:" + QByteArray::number(site.port()));
  EXPECT_EQ(json_of(impostor)["code"], "link_previews.unavailable")
      << "a certificate for another name is refused";
  EXPECT_EQ(json_of(by_address)["code"], "link_previews.unavailable")
      << "the certificate names no address";
  EXPECT_EQ(site.hits(), 1);
}

TEST(AddressPolicy, AdmitsPublicAddressesOnly) {
  const auto may = [](const char* address, bool loopback = false) {
    return previews::may_fetch_from(QHostAddress(QString::fromLatin1(address)), loopback);
  };
  EXPECT_TRUE(may("93.184.216.34"));
  EXPECT_TRUE(may("2606:2800:220:1:248:1893:25c8:1946"));
  for (const char* refused :
       {"127.0.0.1", "10.9.8.7", "172.16.0.1", "172.31.255.255", "192.168.0.1", "169.254.1.1",
        "100.64.0.1", "224.0.0.1", "255.255.255.255", "::1", "fc00::1", "fe80::1",
        "::", "::ffff:127.0.0.1", "::ffff:192.168.0.1"}) {
    EXPECT_FALSE(may(refused)) << refused;
  }
  EXPECT_TRUE(may("127.0.0.1", true));
  EXPECT_TRUE(may("::1", true));
  EXPECT_FALSE(may("10.0.0.1", true)) << "the setting admits loopback only";
  EXPECT_TRUE(may("172.32.0.1"));
}

}  // namespace
}  // namespace mirvest::service::testing
