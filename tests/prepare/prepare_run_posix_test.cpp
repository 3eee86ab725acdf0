// vantrel_prepare run as a user runs it, where its tests can make their
// pictures with ImageMagick and use POSIX's FIFOs, closed descriptors and
// /dev/full: the EXIF orientations, WebP, transparency and PSD (on Windows
// the same pictures are compared with the Linux command's output instead,
// windows_prepare_test.sh).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "frame_layout.h"
#include "prepare_pictures.h"
#include "test_files.h"
#include "test_images.h"
#include "tool_run.h"
#include "tool_spawn_posix.h"

namespace {

bool Convert(const std::string& arguments) {
  return std::system(("convert " + arguments + " 2>/dev/null").c_str()) == 0;
}

// An APP1 segment holding an EXIF directory with one Orientation tag, put
// right after the JPEG's start-of-image marker.
bool AddOrientation(const std::string& path, std::uint16_t orientation) {
  std::vector<std::uint8_t> jpeg = ReadBytes(path);
  if (jpeg.size() < 2 || jpeg[0] != 0xff || jpeg[1] != 0xd8) {
    return false;
  }
  const std::vector<std::uint8_t> app1 = {0xff,
                                          0xe1,
                                          0x00,
                                          34,  // marker, length
                                          'E',
                                          'x',
                                          'i',
                                          'f',
                                          0,
                                          0,  // EXIF's name
                                          'I',
                                          'I',
                                          0x2a,
                                          0x00,
                                          0x08,
                                          0,
                                          0,
                                          0,  // little-endian TIFF, directory at 8
                                          0x01,
                                          0x00,  // one entry
                                          0x12,
                                          0x01,
                                          0x03,
                                          0x00,
                                          0x01,
                                          0,
                                          0,
                                          0,  // Orientation, SHORT, one value
                                          static_cast<std::uint8_t>(orientation),
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0};  // no further directory
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return WriteBytes(path, jpeg);
}

class PrepareRun : public ::testing::Test {
 protected:
  ScopedDir dir;
  std::string out = dir.File("out.png");
};

// The eight orientations: the stored picture is Quarters; where a viewer
// sees each quarter once the picture is upright.
struct OrientationCase {
  std::uint16_t tag;
  Corners upright;
};

TEST_F(PrepareRun, EveryExifOrientationComesOutUpright) {
  const std::vector<OrientationCase> cases = {
      {1, {kRed, kGreen, kBlue, kWhite}},  // as stored
      {2, {kGreen, kRed, kWhite, kBlue}},  // mirrored left to right
      {3, {kWhite, kBlue, kGreen, kRed}},  // upside down
      {4, {kBlue, kWhite, kRed, kGreen}},  // mirrored top to bottom
      {5, {kRed, kBlue, kGreen, kWhite}},  // transposed
      {6, {kBlue, kRed, kWhite, kGreen}},  // to be turned a quarter clockwise
      {7, {kWhite, kGreen, kBlue, kRed}},  // transposed the other way
      {8, {kGreen, kWhite, kRed, kBlue}},  // to be turned a quarter anticlockwise
  };
  // Large enough that each is decoded at a reduced size: 1/4 upright, 1/2
  // turned a quarter.
  ASSERT_TRUE(WritePpm(dir.File("q.ppm"), Quarters(1920, 1280)));
  for (const OrientationCase& c : cases) {
    const std::string jpeg = dir.File("o" + std::to_string(c.tag) + ".jpg");
    ASSERT_TRUE(Convert("-quality 95 " + dir.File("q.ppm") + " " + jpeg));
    ASSERT_TRUE(AddOrientation(jpeg, c.tag));
    const ToolRun run = Prepare({"--fit=stretch", jpeg, out});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectCorners(ReadPng(out), c.upright, "orientation " + std::to_string(c.tag));
  }
}

// Turned 5-8, a 96 x 64 picture stands 64 x 96: contain leaves bars at the sides.
TEST_F(PrepareRun, AQuarterTurnedOrientationIsFittedByItsUprightSides) {
  ASSERT_TRUE(WritePpm(dir.File("q.ppm"), Quarters(96, 64)));
  ASSERT_TRUE(Convert("-quality 95 " + dir.File("q.ppm") + " " + dir.File("o6.jpg")));
  ASSERT_TRUE(AddOrientation(dir.File("o6.jpg"), 6));
  ASSERT_EQ(Prepare({"--background=ffffff", dir.File("o6.jpg"), out}).status, 0);
  const PngFile png = ReadPng(out);
  ASSERT_TRUE(png.read);
  // 64 x 96 in 480 x 272: 181 x 272 at column 149.
  EXPECT_TRUE(Near(PixelOf(png, 147, 136), kWhite));
  EXPECT_TRUE(Near(PixelOf(png, 152, 60), kBlue));
  EXPECT_TRUE(Near(PixelOf(png, 327, 60), kRed));
  EXPECT_TRUE(Near(PixelOf(png, 332, 136), kWhite));
}

// libwebp decodes a lossy picture of 512 columns or more on a worker
// thread, which the decoder allows this job (and no process).
TEST_F(PrepareRun, AWideLossyWebpIsDecodedOnItsWorkerThread) {
  ASSERT_TRUE(WritePpm(dir.File("q.ppm"), Quarters(1000, 750)));
  ASSERT_TRUE(Convert(dir.File("q.ppm") + " -quality 90 " + dir.File("q.webp")));
  const ToolRun run = Prepare({"--fit=stretch", dir.File("q.webp"), out});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectCorners(ReadPng(out), {kRed, kGreen, kBlue, kWhite}, "webp");
}

// libtiff grows a large 16-bit LZW picture's buffer with realloc, which
// glibc does with mremap for a block it mapped: allowed this job alone. A
// noisy picture is needed, whose strips do not compress to little.
TEST_F(PrepareRun, ALargeSixteenBitLzwTiffIsPreparedThoughItsBufferMoves) {
  ASSERT_TRUE(Convert("-seed 1 -size 1000x700 -depth 16 plasma:fractal -compress LZW " +
                      dir.File("deep.tif")));
  const ToolRun run = Prepare({dir.File("deep.tif"), out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadPng(out).width, 480U);
}

TEST_F(PrepareRun, TransparencyIsComposedOnTheBackground) {
  const std::string picture = dir.File("alpha.png");
  ASSERT_TRUE(Convert("-size 480x272 xc:none -fill red -draw 'rectangle 0,0 239,271' " + picture));
  ASSERT_EQ(Prepare({"--background=0000ff", picture, out}).status, 0);
  ExpectCorners(ReadPng(out), {kRed, kBlue, kRed, kBlue}, "half transparent");
}

// Run with its standard streams closed, it still writes OUTPUT whole, and
// nothing it opens takes a standard stream's place.
TEST_F(PrepareRun, WorksWithItsStandardStreamsClosed) {
  ASSERT_TRUE(WritePng(dir.File("good.png"), Quarters(64, 64)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  const pid_t pid = SpawnProgram(VANTREL_PREPARE_PATH, {dir.File("good.png"), out}, {}, actions);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectCorners(ReadPng(out), {kRed, kGreen, kBlue, kWhite}, "streams closed");
}

// A FIFO as INPUT (no writer, so no wait either) is not read; as OUTPUT it
// is not replaced.
TEST_F(PrepareRun, AFifoIsNeitherReadNorReplaced) {
  ASSERT_TRUE(WritePng(dir.File("good.png"), Quarters(64, 64)));
  ASSERT_EQ(mkfifo(dir.File("fifo.png").c_str(), 0644), 0);
  const ToolRun read = Prepare({dir.File("fifo.png"), out});
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.err, "vantrel_prepare: cannot read \"" + dir.File("fifo.png") + "\" as a picture\n");
  const ToolRun written = Prepare({dir.File("good.png"), dir.File("fifo.png")});
  EXPECT_EQ(written.status, 1);
  EXPECT_EQ(Lines(written.err).size(), 1U) << written.err;
  struct stat fifo = {};
  ASSERT_EQ(lstat(dir.File("fifo.png").c_str(), &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
  EXPECT_EQ(DirectoryEntries(dir.path).size(), 2U) << "no file left behind";
}

// A 16-bit PSD is a picture after all.
TEST_F(PrepareRun, ASixteenBitPsdIsPrepared) {
  ASSERT_TRUE(WritePpm(dir.File("q.ppm"), Quarters(480, 272)));
  ASSERT_TRUE(Convert(dir.File("q.ppm") + " -depth 16 " + dir.File("deep.psd")));
  ASSERT_EQ(Prepare({dir.File("deep.psd"), out}).status, 0);
  ExpectCorners(ReadPng(out), {kRed, kGreen, kBlue, kWhite}, "16-bit PSD");
}

TEST_F(PrepareRun, HelpOnAFullStandardOutputFails) {
  EXPECT_EQ(
      std::system((std::string(VANTREL_PREPARE_PATH) + " --help >/dev/full 2>/dev/null").c_str()),
      1 << 8);
}
}  // namespace
