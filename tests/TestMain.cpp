/*
 * Runs every test after the shared environment redirects home folders and starts the modules.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new GradeluxTestEnvironment);
  return RUN_ALL_TESTS();
}
