// The temporary home every test program runs in: each per-user folder the program reads points
// into it, the core's lookup cache included, and the earlier values come back when it goes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "lookup/crunocddbconfig.h"
#include "runotestsupport.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "<unset>";
}

constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};

}  // namespace

TEST(TestHome, ProgramRunsInATemporaryHome) {
  // The test main made one already: every folder lies below HOME, and HOME is no real one.
  const std::string home = Env("HOME");
  EXPECT_NE(home.find("/runo-test-"), std::string::npos) << home;
  for (const char* name : kNames) EXPECT_EQ(Env(name).rfind(home, 0), 0u) << name << " = " << Env(name);
}

TEST(TestHome, EveryFolderPointsIntoItAndComesBack) {
  std::string before[std::size(kNames)];
  for (std::size_t i = 0; i < std::size(kNames); ++i) before[i] = Env(kNames[i]);
  std::string path;
  {
    const CTestHome home;
    path = home.Path();
    EXPECT_EQ(Env("HOME"), path);
    for (const char* name : kNames) {
      const std::string folder = Env(name);
      EXPECT_EQ(folder.rfind(path, 0), 0u) << name << " = " << folder;
      struct stat st {};
      ASSERT_EQ(::stat(folder.c_str(), &st), 0) << name;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << name;
    }
    // The runtime folder is the user's alone, as the lock wants it.
    struct stat runtime {};
    ASSERT_EQ(::stat(Env("XDG_RUNTIME_DIR").c_str(), &runtime), 0);
    EXPECT_EQ(runtime.st_mode & 0777, 0700u);
    // The core's lookup cache follows the home.
    EXPECT_EQ(RUNOCddbConfig::CacheFolder(), Env("XDG_CACHE_HOME") + "/runo/cddb");
  }
  for (std::size_t i = 0; i < std::size(kNames); ++i) EXPECT_EQ(Env(kNames[i]), before[i]) << kNames[i];
  EXPECT_FALSE(FileExists(path));
}

TEST(TestHome, AnUnsetVariableIsUnsetAgain) {
  const std::string programs = Env("XDG_DATA_HOME");
  ASSERT_EQ(::unsetenv("XDG_DATA_HOME"), 0);
  {
    const CTestHome home;
    EXPECT_NE(Env("XDG_DATA_HOME"), "<unset>");
  }
  EXPECT_EQ(Env("XDG_DATA_HOME"), "<unset>");
  ::setenv("XDG_DATA_HOME", programs.c_str(), 1);  // the program's own home again
}
