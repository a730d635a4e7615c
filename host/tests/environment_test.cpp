#include "app/environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

namespace mirvest::host::app {
namespace {

TEST(WebEngineEnvironment, HostFlagsAreAddedOnceAfterTheUsersOwn) {
  const QByteArray ours =
      "--disable-background-timer-throttling --disable-renderer-backgrounding "
      "--disable-backgrounding-occluded-windows";
  EXPECT_EQ(chromium_flags_with_host_flags(""), ours);
  EXPECT_EQ(chromium_flags_with_host_flags("  --enable-logging  "), "--enable-logging " + ours);
  // A flag the user already gave is not repeated; the user's order stays.
  EXPECT_EQ(chromium_flags_with_host_flags("--disable-renderer-backgrounding --x"),
            "--disable-renderer-backgrounding --x --disable-background-timer-throttling "
            "--disable-backgrounding-occluded-windows");
}

// Device nodes are stood in for by plain files: the check looks at names, not at drivers.
TEST(WebEngineEnvironment, AGraphicsDeviceIsAnyDrmNodeOrTheNvidiaNode) {
  struct Case {
    std::vector<const char*> files;
    bool present;
  };
  const std::vector<Case> cases{
      {{}, false},
      {{"dri/"}, false},          // the folder without nodes (a container)
      {{"dri/by-path/"}, false},  // only the link folder
      {{"dri/renderD128"}, true},
      {{"dri/card0"}, true},  // a display-only driver has no render node
      {{"nvidia0"}, true},
      {{"nvidiactl"}, false},  // the control node alone is no device
      {{"dri/renderX"}, false},
  };
  for (const auto& c : cases) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* file : c.files) {
      const QString path = root.filePath(QString::fromLatin1(file));
      if (path.endsWith(u'/')) {
        ASSERT_TRUE(QDir().mkpath(path));
      } else {
        QDir().mkpath(QFileInfo(path).path());
        QFile node(path);
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
      }
    }
    EXPECT_EQ(gpu_device_present(root.path()), c.present)
        << (c.files.empty() ? "(nothing)" : c.files.front());
  }
}

TEST(WebEngineEnvironment, SoftwareDrawingOnlyWithoutADeviceAndWithoutTheUsersChoice) {
  EXPECT_EQ(choose_graphics(false, ""), GraphicsChoice::kSoftware);
  EXPECT_EQ(choose_graphics(false, "  "), GraphicsChoice::kSoftware);
  EXPECT_EQ(choose_graphics(true, ""), GraphicsChoice::kDefault);
  // Whatever the user set (software, the hardware interface, a typo) is left to Qt.
  EXPECT_EQ(choose_graphics(false, "rhi"), GraphicsChoice::kDefault);
  EXPECT_EQ(choose_graphics(true, "software"), GraphicsChoice::kDefault);
}

}  // namespace
}  // namespace mirvest::host::app
