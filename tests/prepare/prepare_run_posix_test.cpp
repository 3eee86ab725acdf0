// vantrel_prepare run as a user runs it, where its tests can make their
// pictures with Debian's tools (ImageMagick, exiftool, and the HEIF, AVIF
// and JPEG XL encoders) and use POSIX's FIFOs, closed descriptors and
// /dev/full: the orientations of every container, the phone photo formats,
// WebP, transparency and PSD (on Windows the same pictures are compared
// with the Linux command's output instead, windows_prepare_test.sh).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "frame_layout.h"
#include "prepare_pictures.h"
#include "test_files.h"
#include "test_images.h"
#include "tool_run.h"
#include "tool_spawn_posix.h"

namespace {

bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool Convert(const std::string& arguments) { return RunQuietly("convert " + arguments); }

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

const OrientationCase kOrientations[] = {
    {1, {kRed, kGreen, kBlue, kWhite}},  // as stored
    {2, {kGreen, kRed, kWhite, kBlue}},  // mirrored left to right
    {3, {kWhite, kBlue, kGreen, kRed}},  // upside down
    {4, {kBlue, kWhite, kRed, kGreen}},  // mirrored top to bottom
    {5, {kRed, kBlue, kGreen, kWhite}},  // transposed
    {6, {kBlue, kRed, kWhite, kGreen}},  // to be turned a quarter clockwise
    {7, {kWhite, kGreen, kBlue, kRed}},  // transposed the other way
    {8, {kGreen, kWhite, kRed, kBlue}},  // to be turned a quarter anticlockwise
};

TEST_F(PrepareRun, EveryExifOrientationComesOutUpright) {
  // Large enough that each is decoded at a reduced size: 1/4 upright, 1/2
  // turned a quarter.
  ASSERT_TRUE(WritePpm(dir.File("q.ppm"), Quarters(1920, 1280)));
  for (const OrientationCase& c : kOrientations) {
    const std::string jpeg = dir.File("o" + std::to_string(c.tag) + ".jpg");
    ASSERT_TRUE(Convert("-quality 95 " + dir.File("q.ppm") + " " + jpeg));
    ASSERT_TRUE(AddOrientation(jpeg, c.tag));
    const ToolRun run = Prepare({"--fit=stretch", jpeg, out});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectCorners(ReadPng(out), c.upright, "orientation " + std::to_string(c.tag));
  }
}

// The containers whose orientation FreeImage's metadata leaves out: a
// PNG's eXIf chunk and a WebP's EXIF chunk (exiftool writes each, the WebP
// lossless so that the corners stay exact) and a TIFF's own tag.
TEST_F(PrepareRun, EveryOrientationOfEveryContainerComesOutUpright) {
  ASSERT_TRUE(WritePpm(dir.File("q.ppm"), Quarters(96, 64)));
  for (const char* container : {"png", "webp", "tif"}) {
    const std::string stored = dir.File(std::string("q.") + container);
    ASSERT_TRUE(Convert(dir.File("q.ppm") + " -define webp:lossless=true " + stored));
    for (const OrientationCase& c : kOrientations) {
      const std::string what = std::string(container) + " orientation " + std::to_string(c.tag);
      ASSERT_TRUE(RunQuietly(
          "exiftool -q -overwrite_original -Orientation#=" + std::to_string(c.tag) + " " + stored))
          << what;
      const ToolRun run = Prepare({"--fit=stretch", stored, out});
      ASSERT_EQ(run.status, 0) << what << ": " << run.err;
      ExpectCorners(ReadPng(out), c.upright, what);
    }
  }
}

// A HEIF image's own turn (irot, anticlockwise quarters) and mirror (imir:
// 0 exchanges top and bottom, 1 left and right), applied in that order,
// for each of the eight orientations; made as AVIF, the container's
// transforms being the same for HEIC.
TEST_F(PrepareRun, EveryHeifTransformComesOutUpright) {
  const char* const transforms[] = {
      "",         "--imir 1",          "--irot 2", "--imir 0", "--irot 1 --imir 0",
      "--irot 3", "--irot 1 --imir 1", "--irot 1"};
  ASSERT_TRUE(WritePng(dir.File("q.png"), Quarters(96, 64)));
  for (const OrientationCase& c : kOrientations) {
    const std::string transform = transforms[c.tag - 1];
    ASSERT_TRUE(
        RunQuietly("avifenc -l " + transform + " " + dir.File("q.png") + " " + dir.File("q.avif")));
    const ToolRun run = Prepare({"--fit=stretch", dir.File("q.avif"), out});
    ASSERT_EQ(run.status, 0) << transform << ": " << run.err;
    ExpectCorners(ReadPng(out), c.upright, "avifenc " + transform);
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

// Phone and web photos, each made by its Debian encoder from one PNG and
// named as a JPEG, so that only their contents tell what they are: the
// lossless ones come out exactly as the PNG itself does, the lossy HEIC
// within its coding's error of it.
struct PhotoCase {
  const char* format;
  const char* encode;  // IN, the PNG, to OUT
  int tolerance;
};

const PhotoCase kPhotos[] = {
    {"HEIC", "heif-enc -q 95 -o OUT IN", 16},  // 9 measured
    {"AVIF", "avifenc -l IN OUT", 0},
    {"JPEG XL", "cjxl -d 0 IN OUT", 0},
};

std::string Encoding(const PhotoCase& photo, const std::string& in, const std::string& out) {
  std::string command = photo.encode;
  command.replace(command.find("IN"), 2, in);
  command.replace(command.find("OUT"), 3, out);
  return command;
}

// A smooth picture a little larger than the panel, so that it is resampled.
Picture Shaded() {
  return Filled(600, 340, [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 255 / 599), static_cast<std::uint8_t>(y * 255 / 339),
               static_cast<std::uint8_t>(255 - (x + y) * 255 / 938)};
  });
}

TEST_F(PrepareRun, PhonePhotosAreReadByTheirContents) {
  ASSERT_TRUE(WritePng(dir.File("source.png"), Shaded()));
  ASSERT_EQ(Prepare({"--dither=none", dir.File("source.png"), dir.File("want.png")}).status, 0);
  const PngFile want = ReadPng(dir.File("want.png"));
  ASSERT_TRUE(want.read);
  for (const PhotoCase& photo : kPhotos) {
    const std::string file = dir.File("photo.jpg");
    ASSERT_TRUE(RunQuietly(Encoding(photo, dir.File("source.png"), file))) << photo.format;
    const ToolRun run = Prepare({"--dither=none", file, out});
    ASSERT_EQ(run.status, 0) << photo.format << ": " << run.err;
    const PngFile got = ReadPng(out);
    ASSERT_TRUE(got.read && got.width == want.width && got.height == want.height) << photo.format;
    int worst = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        const Rgb a = PixelOf(got, x, y);
        const Rgb b = PixelOf(want, x, y);
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      }
    }
    EXPECT_LE(worst, photo.tolerance) << photo.format;
  }
}

// Cut short, a photo is refused as unreadable, never shown in part.
TEST_F(PrepareRun, ACutPhotoIsNotRead) {
  ASSERT_TRUE(WritePng(dir.File("source.png"), Shaded()));
  for (const PhotoCase& photo : kPhotos) {
    ASSERT_TRUE(RunQuietly(Encoding(photo, dir.File("source.png"), dir.File("whole"))));
    const std::vector<std::uint8_t> whole = ReadBytes(dir.File("whole"));
    for (const std::size_t length : {whole.size() / 2, std::size_t{40}, std::size_t{12}}) {
      const std::string cut = dir.File("cut");
      ASSERT_TRUE(
          WriteBytes(cut, std::vector<std::uint8_t>(
                              whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))));
      const ToolRun run = Prepare({cut, out});
      EXPECT_EQ(run.status, 1) << photo.format << " cut to " << length;
      EXPECT_EQ(run.err, Said("vantrel_prepare: cannot read \"" + cut + "\" as a picture"))
          << photo.format;
    }
  }
}

// The size a photo's header declares is refused before anything is
// decoded: an AVIF whose ispe box says 20000 x 20000, and a JPEG XL made
// of its signature and a size header saying the same (a size of 20000
// from 18 bits, an aspect ratio of 1, default metadata).
TEST_F(PrepareRun, APhotoDeclaringTooManyPixelsIsRefusedUnread) {
  ASSERT_TRUE(WritePng(dir.File("q.png"), Quarters(64, 48)));
  ASSERT_TRUE(RunQuietly("avifenc -l " + dir.File("q.png") + " " + dir.File("big.avif")));
  std::vector<std::uint8_t> avif = ReadBytes(dir.File("big.avif"));
  const std::uint8_t ispe[] = {'i', 's', 'p', 'e'};
  const auto box = std::search(avif.begin(), avif.end(), std::begin(ispe), std::end(ispe));
  ASSERT_NE(box, avif.end());
  const std::uint8_t sides[] = {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20};  // 20000, 20000
  std::copy(std::begin(sides), std::end(sides), box + 8);             // after version and flags
  ASSERT_TRUE(WriteBytes(dir.File("big.avif"), avif));
  ASSERT_TRUE(WriteBytes(dir.File("big.jxl"), {0xff, 0x0a, 0xfc, 0x70, 0x22, 0x01}));
  for (const char* name : {"big.avif", "big.jxl"}) {
    const ToolRun run = Prepare({dir.File(name), out});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, Said("vantrel_prepare: cannot fit \"" + dir.File(name) +
                            "\": it has more than 128 megapixels"))
        << name;
  }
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

// As a PNG, and as the lossless AVIF and JPEG XL of it (their alpha
// channel).
TEST_F(PrepareRun, TransparencyIsComposedOnTheBackground) {
  const std::string picture = dir.File("alpha.png");
  ASSERT_TRUE(
      Convert("-size 480x272 xc:none -fill red -draw 'rectangle 0,0 239,271' PNG32:" + picture));
  ASSERT_TRUE(RunQuietly("avifenc -l " + picture + " " + dir.File("alpha.avif")));
  ASSERT_TRUE(RunQuietly("cjxl -d 0 " + picture + " " + dir.File("alpha.jxl")));
  for (const char* name : {"alpha.png", "alpha.avif", "alpha.jxl"}) {
    ASSERT_EQ(Prepare({"--background=0000ff", dir.File(name), out}).status, 0) << name;
    ExpectCorners(ReadPng(out), {kRed, kBlue, kRed, kBlue},
                  std::string("half transparent ") + name);
  }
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
  EXPECT_EQ(read.err,
            "vantrel_prepare: cannot read \"" + dir.File("fifo.png") + "\" as a picture\n");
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
