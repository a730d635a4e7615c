// The content-security policy of the interface's document, built from the service origins the
// host was configured with.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mirvest::host::web {

enum class PolicyMode { production, development };

struct ServiceOrigins {
  QString web;         // web site: invite links, update manifest
  QString api;         // REST API and hub
  QStringList media;   // object storage, media server and other hosts the service hands out
  QStringList bridge;  // the host's own loopback origins the page may post to (file staging)
};

// Production: the embedded interface. Development: the same interface served by a local
// development server, which also needs eval and any local port.
QString content_security_policy(PolicyMode mode, const ServiceOrigins& origins);

// "production" / "development"; empty when the text is neither.
std::optional<PolicyMode> policy_mode_from_text(const QString& text);

}  // namespace mirvest::host::web
