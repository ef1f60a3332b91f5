// The watch of a disc image standing in for a drive: a file that comes or is replaced is a new
// medium once, a file that goes is an empty drive, and the same file untouched is no news.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "disc/crunomediawatch.h"
#include "runotestsupport.h"

namespace {

void Replace(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part";
  WriteFileBytes(part, bytes);
  ASSERT_EQ(std::rename(part.c_str(), path.c_str()), 0);
}

TEST(MediaWatch, AnImageIsANewMediumOncePerChange) {
  const CTempDir dir;
  const std::string image = dir.File("drive.cue");
  CRUNOMediaWatch watch(image);
  EXPECT_TRUE(watch.WatchesImage());
  EXPECT_FALSE(watch.Poll());  // nothing there yet
  Replace(image, "FILE \"a.bin\" BINARY\n");
  EXPECT_TRUE(watch.Poll());
  EXPECT_FALSE(watch.Poll());
  // Another disc of the same size in its place: a new file, a new medium.
  Replace(image, "FILE \"b.bin\" BINARY\n");
  EXPECT_TRUE(watch.Poll());
  EXPECT_FALSE(watch.Poll());
  ASSERT_EQ(std::remove(image.c_str()), 0);
  EXPECT_FALSE(watch.Poll());
  // The same disc put back after the drive was empty is taken in again.
  Replace(image, "FILE \"b.bin\" BINARY\n");
  EXPECT_TRUE(watch.Poll());
  EXPECT_TRUE(watch.Eject());  // an image has no tray: nothing to do, nothing refused
}

TEST(MediaWatch, DevicesAndImagesAreToldApart) {
  EXPECT_FALSE(CRUNOMediaWatch::IsImage("/dev/sr0"));
  EXPECT_TRUE(CRUNOMediaWatch::IsImage("/music/album.CUE"));
  EXPECT_TRUE(CRUNOMediaWatch::IsImage("/music/album.toc"));
  // A drive that is not there is no medium, and asking it again costs nothing.
  CRUNOMediaWatch missing("/dev/runo-no-such-drive");
  EXPECT_FALSE(missing.Poll());
  EXPECT_FALSE(missing.Poll());
}

}  // namespace
