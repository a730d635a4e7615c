/*
 * Checks that a second start passes its links to the instance already running, over a local
 * socket. The server must listen before a hand-off can succeed, and what it receives comes out as
 * the activated signal once the event loop runs.
 */
#include "facilities/single_instance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "test_support.h"

namespace mirvest::host::facilities {
namespace {

// Each test gets a socket path in its own folder. dir_ must stay above path_, whose initialiser
// uses it.
class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString path_ = dir_.filePath(QStringLiteral("instance.sock"));
};

TEST_F(SingleInstanceTest, SecondStartHandsItsUrlsToTheFirst) {
  SingleInstanceServer server;
  ASSERT_TRUE(server.listen(path_));
  std::vector<std::pair<QStringList, bool>> activations;
  QObject::connect(&server, &SingleInstanceServer::activated,
                   [&](const QStringList& urls, bool show) {
                     // Activations are kept in order of arrival, so the indexes below follow the
                     // order of the hand-offs.
                     activations.push_back({urls, show});
                   });

  const QStringList urls{"mirvest://auth?code=abc&invite=x", "mirvest://invite/ÇAY"};
  ASSERT_TRUE(hand_off_to_running_instance(path_, urls, true));
  ASSERT_TRUE(testing::wait_until([&] { return activations.size() == 1; }));
  EXPECT_EQ(activations[0].first, urls);
  EXPECT_TRUE(activations[0].second);

  // An empty list is still delivered: a plain second start has no links but asks for the window.
  ASSERT_TRUE(hand_off_to_running_instance(path_, {}, true));
  ASSERT_TRUE(testing::wait_until([&] { return activations.size() == 2; }));
  EXPECT_TRUE(activations[1].first.isEmpty());
  EXPECT_TRUE(activations[1].second);

  // A login item meeting a running instance: nothing to open, nothing to show.
  ASSERT_TRUE(hand_off_to_running_instance(path_, {}, false));
  ASSERT_TRUE(testing::wait_until([&] { return activations.size() == 3; }));
  EXPECT_FALSE(activations[2].second);
}

TEST_F(SingleInstanceTest, NoRunningInstance) {
  // False tells the caller that nobody took the links.
  EXPECT_FALSE(hand_off_to_running_instance(path_, {"mirvest://x"}, true));
}

TEST_F(SingleInstanceTest, TakesOverTheSocketOfADeadProcess) {
  // A plain file takes the place of a leftover socket: the path exists but nobody answers on it.
  // The hand-off must fail, and listen must still succeed on the same path.
  QFile stale(path_);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  EXPECT_FALSE(hand_off_to_running_instance(path_, {}, true));

  SingleInstanceServer server;
  ASSERT_TRUE(server.listen(path_));
  std::optional<QStringList> received;
  QObject::connect(&server, &SingleInstanceServer::activated,
                   [&](const QStringList& urls, bool) { received = urls; });
  ASSERT_TRUE(hand_off_to_running_instance(path_, {"mirvest://a"}, true));
  ASSERT_TRUE(testing::wait_until([&] { return received.has_value(); }));
  EXPECT_EQ(*received, QStringList{"mirvest://a"});
}

TEST(SingleInstance, SocketLivesInTheRuntimeFolder) {
  QTemporaryDir runtime;
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The variable is shared by the whole process, so its value is kept for restoring after the
  // check.
  const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  EXPECT_EQ(single_instance_socket_path(), runtime.path() + "/com.zuno.mirvest.beta.sock");
  qputenv("XDG_RUNTIME_DIR", previous);
}

}  // namespace
}  // namespace mirvest::host::facilities
