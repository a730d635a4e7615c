// The short record of another person that friends, requests, conversation members and search
// results share (`userId`, `username`, `displayName`, `avatarUrl`, `status`), and the small
// helpers the social areas read ids and pairs with.
#pragma once

#include <QJsonObject>
#include <QSqlQuery>
#include <QString>
#include <optional>

namespace mirvest::service::users {

// The five columns a card is read from, for the users table under `alias`.
QString card_columns(const QString& alias);
// The card whose five columns start at `first` in the row.
QJsonObject card_from(const QSqlQuery& row, int first);

// A path id in its stored form (lower case), or nullopt when it is not a UUID.
std::optional<QString> uuid_of(const QString& text);

// The two ids in order, joined: the same for (a, b) and (b, a).
QString pair_key(const QString& a, const QString& b);

QString new_uuid();

}  // namespace mirvest::service::users
