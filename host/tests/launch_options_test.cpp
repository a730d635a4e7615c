/*
 * Checks how the command line is turned into launch options. Each test passes argument lists to
 * scan_arguments and compares the fields of the result; arguments that match nothing are ignored
 * rather than reported.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvest::host::app {
namespace {

struct Case {
  QStringList arguments;
  bool hidden;
  QStringList deep_links;
};

// Position and repetition do not matter, but case, a leading space or a suffix such as =1 keeps
// the argument from matching.
TEST(LaunchOptions, HiddenIsOnlyTheExactWholeArgument) {
  const std::vector<Case> cases{
      {{}, false, {}},
      {{"--hidden"}, true, {}},
      {{"--Hidden"}, false, {}},
      {{"--HIDDEN"}, false, {}},
      {{"--hidden=1"}, false, {}},
      {{"--hiddenx"}, false, {}},
      {{" --hidden"}, false, {}},
      {{"-hidden"}, false, {}},
      {{"hidden"}, false, {}},
      {{"--other", "--hidden", "--more"}, true, {}},
      {{"--hidden", "--hidden"}, true, {}},
  };
  for (const auto& c : cases) {
    const auto options = scan_arguments(c.arguments);
    EXPECT_EQ(options.hidden, c.hidden) << c.arguments.join(u' ').toStdString();
    EXPECT_EQ(options.deep_links, c.deep_links) << c.arguments.join(u' ').toStdString();
  }
}

TEST(LaunchOptions, DeepLinksAreTheMirvestArgumentsInOrder) {
  const std::vector<Case> cases{
      {{"mirvest://auth?code=abc"}, false, {"mirvest://auth?code=abc"}},
      {{"--hidden", "mirvest://invite/XYZ", "mirvest:x"},
       true,
       {"mirvest://invite/XYZ", "mirvest:x"}},
      {{"https://mirvest.example/tr/invite/abc", "mirvestx://a", "MIRVEST://a", "mirvest"},
       false,
       {}},
  };
  for (const auto& c : cases) {
    const auto options = scan_arguments(c.arguments);
    EXPECT_EQ(options.hidden, c.hidden) << c.arguments.join(u' ').toStdString();
    EXPECT_EQ(options.deep_links, c.deep_links) << c.arguments.join(u' ').toStdString();
  }
}

// An unknown policy name leaves print_csp empty and sets print_csp_invalid, so a caller can tell a
// mistyped mode from an option that was not given.
TEST(LaunchOptions, DevelopmentServerAndPolicyPrinter) {
  auto options = scan_arguments({"--dev-url=http://127.0.0.1:5173"});
  EXPECT_EQ(options.dev_url, "http://127.0.0.1:5173");
  EXPECT_FALSE(options.print_csp.has_value());

  options = scan_arguments({"--print-csp=development"});
  EXPECT_EQ(options.print_csp, web::PolicyMode::development);
  EXPECT_FALSE(options.print_csp_invalid);

  options = scan_arguments({"--print-csp=production"});
  EXPECT_EQ(options.print_csp, web::PolicyMode::production);

  options = scan_arguments({"--print-csp=staging"});
  EXPECT_FALSE(options.print_csp.has_value());
  EXPECT_TRUE(options.print_csp_invalid);
}

}  // namespace
}  // namespace mirvest::host::app
