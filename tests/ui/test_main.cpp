#include <gtest/gtest.h>

#include <QApplication>

// Widget tests need no display: Qt's offscreen platform, which CTest sets, and which listing the tests needs too.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
