// The environment overrides of the end-to-end tests. This file is built twice: into the host's
// test suite, with the hooks of the build it is configured for, and into
// mirvest_host_release_hooks_tests, where the hooks are compiled out as in a release build. The
// same environment must steer the one and leave the other exactly as built.
#include "app/test_hooks.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace mirvest::host::app {
namespace {

#ifdef MIRVEST_TEST_HOOKS
constexpr bool kHooksBuilt = true;
#else
constexpr bool kHooksBuilt = false;
#endif

// Sets variables for one test and puts back what was there before.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      saved_.push_back({name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt});
      if (value) {
        qputenv(name, value);
      } else {
        qunsetenv(name);
      }
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        qputenv(name, *value);
      } else {
        qunsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

const std::initializer_list<std::pair<const char*, const char*>> kEveryOverride = {
    {"MIRVEST_TEST_HOOKS", "1"},
    {"MIRVEST_TEST_SAVE_DIR", "/tmp/mirvest-saves"},
    {"MIRVEST_UPDATER_ENDPOINT", "http://127.0.0.1:9/latest.json"},
    {"MIRVEST_UPDATER_PUBLIC_KEY", "dGVzdCBrZXk="},
    {"MIRVEST_TEST_DPKG_INFO_DIR", "/tmp/mirvest-dpkg-info"},
};

TEST(TestHooks, TheEnvironmentSteersOnlyABuildWithHooks) {
  ScopedEnvironment environment(kEveryOverride);
  EXPECT_EQ(test_hooks::built_in(), kHooksBuilt);
  EXPECT_EQ(test_hooks::tray_facilities_enabled(), kHooksBuilt);
  EXPECT_EQ(static_cast<bool>(test_hooks::save_dialog()), kHooksBuilt);
  if (kHooksBuilt) {
    EXPECT_EQ(test_hooks::updater_endpoint(), QStringLiteral("http://127.0.0.1:9/latest.json"));
    EXPECT_EQ(test_hooks::updater_public_key(), QByteArray("dGVzdCBrZXk="));
    EXPECT_EQ(test_hooks::dpkg_info_dir(), QStringLiteral("/tmp/mirvest-dpkg-info"));
  } else {
    EXPECT_EQ(test_hooks::updater_endpoint(), std::nullopt);
    EXPECT_EQ(test_hooks::updater_public_key(), std::nullopt);
    EXPECT_EQ(test_hooks::dpkg_info_dir(), std::nullopt);
  }
}

TEST(TestHooks, WithoutTheVariablesNothingIsOverridden) {
  ScopedEnvironment environment({{"MIRVEST_TEST_HOOKS", nullptr},
                                 {"MIRVEST_TEST_SAVE_DIR", nullptr},
                                 {"MIRVEST_UPDATER_ENDPOINT", nullptr},
                                 {"MIRVEST_UPDATER_PUBLIC_KEY", nullptr},
                                 {"MIRVEST_TEST_DPKG_INFO_DIR", nullptr}});
  EXPECT_FALSE(test_hooks::tray_facilities_enabled());
  EXPECT_FALSE(test_hooks::save_dialog());
  EXPECT_EQ(test_hooks::updater_endpoint(), std::nullopt);
  EXPECT_EQ(test_hooks::updater_public_key(), std::nullopt);
  EXPECT_EQ(test_hooks::dpkg_info_dir(), std::nullopt);
  // Only the exact value turns the tray facilities on.
  ScopedEnvironment other({{"MIRVEST_TEST_HOOKS", "true"}});
  EXPECT_FALSE(test_hooks::tray_facilities_enabled());
}

#ifdef MIRVEST_TEST_HOOKS
TEST(TestHooks, TheTestSaveDialogSavesInItsFolderOrCancels) {
  ScopedEnvironment environment(kEveryOverride);
  const auto dialog = test_hooks::save_dialog();
  ASSERT_TRUE(dialog);
  std::vector<std::optional<QString>> answers;
  const auto record = [&answers](std::optional<QString> path) { answers.push_back(path); };
  dialog(QStringLiteral("report.pdf"), record);
  dialog(QStringLiteral("cancel-me.txt"), record);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], QStringLiteral("/tmp/mirvest-saves/report.pdf"));
  EXPECT_EQ(answers[1], std::nullopt);
}
#endif

}  // namespace
}  // namespace mirvest::host::app
