/*
 * Decides whether an address may be contacted, by testing it against fixed lists of subnets. An
 * IPv4-mapped address is first turned into plain IPv4, then loopback is settled by the caller's
 * flag, and whatever matches no listed range is allowed.
 */
#include "previews/address_policy.h"

#include <QPair>

namespace mirvest::service::previews {
namespace {

bool in_any(const QHostAddress& address, std::initializer_list<const char*> subnets) {
  for (const char* subnet : subnets) {
    if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(subnet)))) return true;
  }
  return false;
}

bool is_loopback(const QHostAddress& address) {
  return in_any(address, {"127.0.0.0/8", "::1/128"});
}

}  // namespace

bool may_fetch_from(const QHostAddress& given, bool allow_loopback) {
  if (given.isNull()) return false;
  QHostAddress address = given;
  // An IPv4 address written as IPv6 ("::ffff:10.0.0.1") is judged as IPv4.
  bool mapped = false;
  const quint32 v4 = given.toIPv4Address(&mapped);
  // The flag is also true for a plain IPv4 address, which this rebuilds unchanged.
  if (mapped) address = QHostAddress(v4);
  if (is_loopback(address)) return allow_loopback;
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    return !in_any(address,
                   {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "169.254.0.0/16", "172.16.0.0/12",
                    "192.0.0.0/24", "192.0.2.0/24", "192.168.0.0/16", "198.18.0.0/15",
                    "198.51.100.0/24", "203.0.113.0/24", "224.0.0.0/4", "240.0.0.0/4"});
  }
  return !in_any(address, {"::/128", "fe80::/10", "fc00::/7", "ff00::/8", "fec0::/10",
                           "64:ff9b::/96", "100::/64", "2001:db8::/32", "2002::/16"});
}

}  // namespace mirvest::service::previews
