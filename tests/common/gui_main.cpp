// The main of every GUI test: the application object on the offscreen platform, then the tests.

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/ui/Application.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
