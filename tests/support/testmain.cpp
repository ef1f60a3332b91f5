// The main of every core test program: the tests run inside a temporary home, so the lookup
// cache, the settings and the data folder they may touch are never the user's.
#include <gtest/gtest.h>

#include "runotestsupport.h"

int main(int argc, char** argv) {
  const CTestHome home;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
