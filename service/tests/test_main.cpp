// One QCoreApplication for the whole binary: the service under test and the HTTP client share
// its event loop.
#include <gtest/gtest.h>
#include <sodium.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  if (sodium_init() < 0) return 1;
  return RUN_ALL_TESTS();
}
