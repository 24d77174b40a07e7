// One QApplication for every test, on the offscreen platform: no screen
// needed. KOVA_TEST_QT_PLATFORM=xcb runs them on an X server (Xvfb) instead.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  QByteArray platform = qgetenv("KOVA_TEST_QT_PLATFORM");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
