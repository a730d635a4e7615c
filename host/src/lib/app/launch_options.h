// What the process was started with: the launch argument "--hidden", deep-link URLs, the
// development server and the policy printer.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "web/content_policy.h"

namespace mirvest::host::app {

struct LaunchOptions {
  bool hidden = false;     // some argument is exactly "--hidden"
  QStringList deep_links;  // arguments starting with "mirvest:", in order
  QString dev_url;         // "--dev-url=URL"; empty when not given
  // "--print-csp=MODE": print the policy and exit. `print_csp_invalid` when MODE is unknown.
  std::optional<web::PolicyMode> print_csp;
  bool print_csp_invalid = false;
};

// `arguments` without the program name.
LaunchOptions scan_arguments(const QStringList& arguments);

}  // namespace mirvest::host::app
