#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

#include "previews/address_policy.h"
#include "support/test_service.h"

namespace mirvest::service::testing {
namespace {

// A tiny web site on loopback: each path answers a fixed status, headers and body.
class PageServer {
 public:
  struct Page {
    int status = 200;
    QByteArray headers;
    QByteArray body;
  };

  PageServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          buffers_[socket] += socket->readAll();
          const QByteArray& request = buffers_[socket];
          if (!request.contains("\r\n\r\n")) return;
          const QByteArray path = request.split(' ').value(1);
          ++hits_;
          const Page page = pages_.value(path, Page{404, {}, "missing"});
          socket->write("HTTP/1.1 " + QByteArray::number(page.status) + " X\r\n" + page.headers +
                        "Content-Length: " + QByteArray::number(page.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + page.body);
          socket->disconnectFromHost();
          buffers_.remove(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  void add(const QByteArray& path, Page page) { pages_.insert(path, std::move(page)); }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  quint16 port() const { return server_.serverPort(); }
  int hits() const { return hits_; }

 private:
  QTcpServer server_;
  QHash<QByteArray, Page> pages_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  int hits_ = 0;
};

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
