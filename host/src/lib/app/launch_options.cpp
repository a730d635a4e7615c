/*
 * Sorts the launch arguments into a LaunchOptions in one pass, silently passing over whatever
 * matches no known form.
 */
#include "app/launch_options.h"

#include "app/identity.h"

namespace mirvest::host::app {

LaunchOptions scan_arguments(const QStringList& arguments) {
  static const QString kHidden = QStringLiteral("--hidden");
  static const QString kDevUrl = QStringLiteral("--dev-url=");
  static const QString kPrintCsp = QStringLiteral("--print-csp=");
  const QString deep_link_prefix = QString::fromLatin1(kUrlScheme) + u':';

  LaunchOptions options;
  for (const auto& argument : arguments) {
    if (argument == kHidden) {
      options.hidden = true;
    } else if (argument.startsWith(deep_link_prefix)) {
      options.deep_links << argument;
    } else if (argument.startsWith(kDevUrl)) {
      // A bare "--dev-url=" leaves this empty, the same as not given.
      options.dev_url = argument.mid(kDevUrl.size());
    } else if (argument.startsWith(kPrintCsp)) {
      // Both fields are rewritten together, so when the argument is repeated, the last one
      // decides.
      options.print_csp = web::policy_mode_from_text(argument.mid(kPrintCsp.size()));
      options.print_csp_invalid = !options.print_csp.has_value();
    }
  }
  return options;
}

}  // namespace mirvest::host::app
