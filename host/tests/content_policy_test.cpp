/*
 * Pins the policy text that content_security_policy builds from a mode and a set of origins. Three
 * tests compare the whole string, so directive order, source order and separators are all part of
 * the contract; the others check one directive or the absence of a source. The service origins
 * flow into the img, media, font and connect lists, while the script, style and worker sources do
 * not depend on them. The last test covers the parser that turns a name into a PolicyMode.
 */
#include "web/content_policy.h"

#include <gtest/gtest.h>

namespace mirvest::host::web {
namespace {

// The first two fields hold the same origin and the expected texts list it once, so duplicates
// must collapse.
const ServiceOrigins kLocalService{
    QStringLiteral("http://127.0.0.1:8787"), QStringLiteral("http://127.0.0.1:8787"), {}};

TEST(ContentPolicy, ProductionForALocalService) {
  EXPECT_EQ(content_security_policy(PolicyMode::production, kLocalService).toStdString(),
            "default-src 'self' app: data: blob:; "
            "base-uri 'self'; "
            "form-action 'self'; "
            "object-src 'none'; "
            "frame-ancestors 'none'; "
            "img-src 'self' app: data: blob: http://127.0.0.1:8787; "
            "media-src 'self' app: data: blob: http://127.0.0.1:8787; "
            "font-src 'self' data: http://127.0.0.1:8787; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'wasm-unsafe-eval'; "
            "worker-src 'self' blob:; "
            "connect-src 'self' app: http://127.0.0.1:8787 ws://127.0.0.1:8787");
}

// A bridge origin is appended after the service's own sources and gets no ws form: port 40123
// appears as http alone.
TEST(ContentPolicy, TheHostsOwnLoopbackOriginIsAConnectSourceOnly) {
  ServiceOrigins origins = kLocalService;
  origins.bridge << QStringLiteral("http://127.0.0.1:40123");
  const QString policy = content_security_policy(PolicyMode::production, origins);
  EXPECT_TRUE(policy.endsWith(
      "connect-src 'self' app: http://127.0.0.1:8787 ws://127.0.0.1:8787 http://127.0.0.1:40123"))
      << policy.toStdString();
  // endsWith has already placed the port in connect-src, the last directive, so a count of one
  // proves that no other directive carries it.
  EXPECT_EQ(policy.count("40123"), 1);
}

TEST(ContentPolicy, DevelopmentAddsLocalPortsAndEval) {
  // Shared by img-src, media-src and font-src, after the service origin. connect-src mixes ws and
  // wss in per host, so it cannot reuse this text and is spelled out below.
  const std::string local_web =
      "http://localhost:* https://localhost:* http://127.0.0.1:* https://127.0.0.1:*";
  // Development differs from production by 'unsafe-eval' in script-src and by the port wildcards
  // in four lists; the other directives must stay identical.
  EXPECT_EQ(content_security_policy(PolicyMode::development, kLocalService).toStdString(),
            "default-src 'self' app: data: blob:; "
            "base-uri 'self'; "
            "form-action 'self'; "
            "object-src 'none'; "
            "frame-ancestors 'none'; "
            "img-src 'self' app: data: blob: http://127.0.0.1:8787 " +
                local_web +
                "; "
                "media-src 'self' app: data: blob: http://127.0.0.1:8787 " +
                local_web +
                "; "
                "font-src 'self' data: http://127.0.0.1:8787 " +
                local_web +
                "; "
                "style-src 'self' 'unsafe-inline'; "
                "script-src 'self' 'wasm-unsafe-eval' 'unsafe-eval'; "
                "worker-src 'self' blob:; "
                "connect-src 'self' app: http://127.0.0.1:8787 ws://127.0.0.1:8787 "
                "http://localhost:* https://localhost:* ws://localhost:* wss://localhost:* "
                "http://127.0.0.1:* https://127.0.0.1:* ws://127.0.0.1:* wss://127.0.0.1:*");
}

// A secure service admits its subdomains; the API and every storage or media origin join the
// same source lists, a wss media server included.
TEST(ContentPolicy, ProductionForAnHttpsServiceWithStorageAndMediaHosts) {
  const ServiceOrigins origins{
      QStringLiteral("https://mirvest.example"),
      QStringLiteral("https://api.mirvest.example"),
      {QStringLiteral("https://files.cdn.example:8443"), QStringLiteral("wss://voice.example")}};
  const std::string web =
      "https://mirvest.example https://*.mirvest.example "
      "https://api.mirvest.example https://*.api.mirvest.example "
      "https://files.cdn.example:8443 https://*.files.cdn.example:8443 "
      "https://voice.example https://*.voice.example";
  // The same eight sources with wss in place of https; connect-src takes them after the web list,
  // not interleaved.
  const std::string sockets =
      "wss://mirvest.example wss://*.mirvest.example "
      "wss://api.mirvest.example wss://*.api.mirvest.example "
      "wss://files.cdn.example:8443 wss://*.files.cdn.example:8443 "
      "wss://voice.example wss://*.voice.example";
  EXPECT_EQ(content_security_policy(PolicyMode::production, origins).toStdString(),
            "default-src 'self' app: data: blob:; "
            "base-uri 'self'; "
            "form-action 'self'; "
            "object-src 'none'; "
            "frame-ancestors 'none'; "
            "img-src 'self' app: data: blob: " +
                web +
                "; "
                "media-src 'self' app: data: blob: " +
                web +
                "; "
                "font-src 'self' data: " +
                web +
                "; "
                "style-src 'self' 'unsafe-inline'; "
                "script-src 'self' 'wasm-unsafe-eval'; "
                "worker-src 'self' blob:; "
                "connect-src 'self' app: " +
                web + " " + sockets);
}

TEST(ContentPolicy, OriginsAreNormalisedAndUnusableOnesLeftOut) {
  // The first origin loses its upper case, its default port 443 and its path, which makes it equal
  // to the second, so it is listed once. An IP address has no subdomains and gets no wildcard.
  const ServiceOrigins origins{QStringLiteral("HTTPS://Mirvest.Example:443/path"),
                               QStringLiteral("https://mirvest.example"),
                               {QStringLiteral("ftp://files.example"), QStringLiteral("not a url"),
                                QStringLiteral("https://10.0.0.5")}};
  const QString policy = content_security_policy(PolicyMode::production, origins);
  // The match runs from the directive name to its semicolon, so an extra or repeated source in
  // font-src fails it.
  EXPECT_TRUE(policy.contains(QStringLiteral(
      "font-src 'self' data: https://mirvest.example https://*.mirvest.example https://10.0.0.5;")))
      << policy.toStdString();
  // Searched in the whole policy, because the match above covers font-src alone.
  EXPECT_FALSE(policy.contains(QStringLiteral("ftp:")));
  EXPECT_FALSE(policy.contains(QStringLiteral("*.10.0.0.5")));
}

TEST(ContentPolicy, ModeNames) {
  EXPECT_EQ(policy_mode_from_text(QStringLiteral("production")), PolicyMode::production);
  EXPECT_EQ(policy_mode_from_text(QStringLiteral("development")), PolicyMode::development);
  // Names match exactly, case included. An unknown or null name gives nullopt rather than a
  // fallback mode, so the caller has to decide.
  EXPECT_EQ(policy_mode_from_text(QStringLiteral("Production")), std::nullopt);
  EXPECT_EQ(policy_mode_from_text(QString()), std::nullopt);
}

}  // namespace
}  // namespace mirvest::host::web
