// A server with named members for the administration tests: "owner" creates it, the others
// join through an invite; roles are made and handed out through the real calls.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "support/test_service.h"

namespace mirvest::service::testing {

inline QJsonArray array_of(const HttpReply& reply) {
  return QJsonDocument::fromJson(reply.body).array();
}

class Community {
 public:
  explicit Community(TestService& service) : service_(service) {}

  // Signs the owner up and creates the server; false when anything failed.
  bool create(const QString& name = "Workshop") {
    const Session owner = account("owner");
    const HttpReply created =
        service_.client().post("/api/servers", {{"name", name}}, bearer(owner.access_token));
    if (created.status != 201) return false;
    server_id = created.json()["id"].toString();
    base = "/api/servers/" + server_id + "/";
    return true;
  }

  // A signed-up account (made on first use).
  const Session& account(const QString& name) {
    if (!sessions_.contains(name)) sessions_.insert(name, service_.sign_up(name));
    return sessions_[name];
  }
  QString id(const QString& name) { return account(name).user["id"].toString(); }
  Headers auth(const QString& name) { return bearer(account(name).access_token); }

  // `path` is relative to the server ("roles") or absolute ("/api/invites/x").
  HttpReply call(const QString& name, const QByteArray& method, const QString& path,
                 const QJsonObject& body = {}) {
    const QString full = path.startsWith('/') ? path : base + path;
    const bool bodyless = (method == "GET" || method == "DELETE") && body.isEmpty();
    return service_.client().send(
        method, full, bodyless ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
        auth(name));
  }

  // Members join through a permanent invite of the owner.
  bool join(const QString& name) {
    if (invite_code_.isEmpty()) {
      const HttpReply invite = call("owner", "POST", "invites",
                                    {{"isUnlimited", true}, {"expiresInHours", QJsonValue()}});
      if (invite.status != 201) return false;
      invite_code_ = invite.json()["code"].toString();
    }
    return call(name, "POST", "/api/invites/" + invite_code_ + "/join").status == 200;
  }

  // A new role (at the bottom) with these permissions; empty id on failure.
  QString role(const QString& name, const QStringList& permissions) {
    const HttpReply made = call("owner", "POST", "roles");
    if (made.status != 201) return {};
    const QString role_id = made.json()["id"].toString();
    const HttpReply edited =
        call("owner", "PATCH", "roles/" + role_id,
             {{"name", name}, {"permissions", QJsonArray::fromStringList(permissions)}});
    return edited.status == 200 ? role_id : QString();
  }

  // Sets a member's whole role list, as the owner.
  bool give(const QString& name, const QStringList& role_ids) {
    return call("owner", "PUT", "members/" + id(name) + "/roles",
                {{"roleIds", QJsonArray::fromStringList(role_ids)}})
               .status == 204;
  }

  QJsonObject find(const QString& path, const QString& key, const QString& value,
                   const QString& as = "owner") {
    for (const QJsonValue& item : array_of(call(as, "GET", path))) {
      if (item[key] == value) return item.toObject();
    }
    return {};
  }
  QString channel(const QString& name) { return find("channels", "name", name)["id"].toString(); }
  QString default_role_id() {
    for (const QJsonValue& role : array_of(call("owner", "GET", "roles"))) {
      if (role["isSystemDefault"].toBool()) return role["id"].toString();
    }
    return {};
  }

  QString server_id;
  QString base;

 private:
  TestService& service_;
  QHash<QString, Session> sessions_;
  QString invite_code_;
};

}  // namespace mirvest::service::testing
