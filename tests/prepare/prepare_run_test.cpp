// vantrel_prepare run as a user runs it: pictures of known layout in, the
// output PNG read back with libpng, and the tool showing that output on
// the stand-in library's raw: and png: displays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>

#include "frame_layout.h"
#include "test_files.h"
#include "test_frames.h"
#include "test_images.h"
#include "tool_run.h"
#include "tool_spawn_posix.h"

namespace {

ToolRun Prepare(const std::vector<std::string>& args) {
  return RunProgram(VANTREL_PREPARE_PATH, args, {});
}

Picture Filled(int width, int height, const std::function<Rgb(int, int)>& colour) {
  Picture picture{
      width, height,
      std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.pixels[PixelIndex(picture, x, y)] = colour(x, y);
    }
  }
  return picture;
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

// Quarters of one colour each, so that every turn and mirror moves them:
// red top left, green top right, blue bottom left, white bottom right.
Picture Quarters(int width, int height) {
  return Filled(width, height, [=](int x, int y) {
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
  });
}

Rgb PixelOf(const PngFile& png, int x, int y) {
  const std::size_t at =
      (static_cast<std::size_t>(y) * png.width + static_cast<std::size_t>(x)) * 3;
  return Rgb{png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]};
}

bool Near(Rgb a, Rgb b) {
  const auto close = [](int p, int q) { return std::abs(p - q) <= 48; };
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

std::string Text(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The colours at the four corners (a quarter of the way in), top left,
// top right, bottom left, bottom right.
struct Corners {
  Rgb top_left, top_right, bottom_left, bottom_right;
};

void ExpectCorners(const PngFile& png, const Corners& expected, const std::string& what) {
  ASSERT_TRUE(png.read) << what;
  const int w = static_cast<int>(png.width);
  const int h = static_cast<int>(png.height);
  const std::pair<Rgb, Rgb> checks[] = {
      {PixelOf(png, w / 4, h / 4), expected.top_left},
      {PixelOf(png, 3 * w / 4, h / 4), expected.top_right},
      {PixelOf(png, w / 4, 3 * h / 4), expected.bottom_left},
      {PixelOf(png, 3 * w / 4, 3 * h / 4), expected.bottom_right}};
  const char* names[] = {"top left", "top right", "bottom left", "bottom right"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(Near(checks[i].first, checks[i].second))
        << what << ", " << names[i] << ": " << Text(checks[i].first) << " for "
        << Text(checks[i].second);
  }
}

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

void AppendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift)));
  }
}

void AppendChunk(std::vector<std::uint8_t>& png, const char* type,
                 const std::vector<std::uint8_t>& data) {
  AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  AppendBigEndian(
      png, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG whose header declares 20000 x 20000 RGB pixels, with the first
// row of them.
std::vector<std::uint8_t> BombPng() {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  AppendBigEndian(header, 20000);
  AppendBigEndian(header, 20000);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  const std::vector<std::uint8_t> row(1 + 20000 * 3, 0);
  std::vector<std::uint8_t> compressed(compressBound(static_cast<uLong>(row.size())));
  uLongf size = static_cast<uLongf>(compressed.size());
  compress(compressed.data(), &size, row.data(), static_cast<uLong>(row.size()));
  compressed.resize(size);
  AppendChunk(png, "IDAT", compressed);
  AppendChunk(png, "IEND", {});
  return png;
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

// Every row of the output, as the colour each pixel has.
void ExpectRows(const PngFile& png, int first, int last, Rgb colour, const std::string& what) {
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const Rgb p = PixelOf(png, x, y);
      ASSERT_TRUE(p.r == colour.r && p.g == colour.g && p.b == colour.b)
          << what << " at " << x << "," << y << ": " << Text(p);
    }
  }
}

TEST_F(PrepareRun, FitModesPlaceThePictureExactly) {
  const std::string wide = dir.File("wide.png");
  const std::string tall = dir.File("tall.png");
  // 960 x 272: blue quarters either side of a red half.
  ASSERT_TRUE(WritePng(
      wide, Filled(960, 272, [](int x, int) { return x < 240 || x >= 720 ? kBlue : kRed; })));
  // 272 x 544: green quarters above and below a red half.
  ASSERT_TRUE(WritePng(
      tall, Filled(272, 544, [](int, int y) { return y < 136 || y >= 408 ? kGreen : kRed; })));

  ASSERT_EQ(Prepare({"--dither=none", "--background=00ff00", wide, out}).status, 0);
  PngFile png = ReadPng(out);
  ASSERT_TRUE(png.read);
  ExpectRows(png, 0, 67, kGreen, "contain: bar above");  // 480 x 136 at row 68
  ExpectRows(png, 204, 271, kGreen, "contain: bar below");
  for (int y : {68, 203}) {
    EXPECT_NE(PixelOf(png, 240, y).g, 255) << "contain: picture row " << y;
  }

  ASSERT_EQ(Prepare({"--fit=cover", "--dither=none", wide, out}).status, 0);
  ExpectRows(ReadPng(out), 0, 271, kRed, "cover, wide: the red half alone");
  ASSERT_EQ(Prepare({"--fit=cover", "--dither=none", tall, out}).status, 0);
  ExpectRows(ReadPng(out), 0, 271, kRed, "cover, tall: within the red half");

  ASSERT_EQ(Prepare({"--fit=stretch", "--dither=none", tall, out}).status, 0);
  png = ReadPng(out);
  ASSERT_TRUE(png.read);
  ExpectRows(png, 0, 60, kGreen, "stretch: the top quarter");
  ExpectRows(png, 76, 195, kRed, "stretch: the middle half");
  ExpectRows(png, 211, 271, kGreen, "stretch: the bottom quarter");
  EXPECT_GT(PixelOf(png, 0, 67).g, PixelOf(png, 0, 67).r) << "row 67 is of the top quarter";
  EXPECT_GT(PixelOf(png, 0, 68).r, PixelOf(png, 0, 68).g) << "row 68 is of the middle";
}

TEST_F(PrepareRun, TransparencyIsComposedOnTheBackground) {
  const std::string picture = dir.File("alpha.png");
  ASSERT_TRUE(Convert("-size 480x272 xc:none -fill red -draw 'rectangle 0,0 239,271' " + picture));
  ASSERT_EQ(Prepare({"--background=0000ff", picture, out}).status, 0);
  ExpectCorners(ReadPng(out), {kRed, kBlue, kRed, kBlue}, "half transparent");
}

// Each channel of a widened 5-6-5 colour, as the png: display widens it.
bool OnLattice(Rgb p) {
  return Widen(p.r >> 3U, 5) == p.r && Widen(p.g >> 2U, 6) == p.g && Widen(p.b >> 3U, 5) == p.b;
}

TEST_F(PrepareRun, TheToolShowsExactlyThePreparedColours) {
  // A photo-like picture: smooth shading and a little noise, 1000 x 700.
  unsigned seed = 7;
  ASSERT_TRUE(WritePng(dir.File("photo.png"), Filled(1000, 700, [&](int x, int y) {
                         seed = seed * 1103515245U + 12345U;
                         const int noise = static_cast<int>(seed >> 28U) - 8;
                         const auto v = [&](int base) {
                           return static_cast<std::uint8_t>(std::clamp(base + noise, 0, 255));
                         };
                         return Rgb{v(x * 255 / 999), v(y * 255 / 699), v((x + y) * 255 / 1698)};
                       })));
  ASSERT_EQ(Prepare({dir.File("photo.png"), out}).status, 0);
  const PngFile png = ReadPng(out);
  ASSERT_TRUE(png.read);
  ASSERT_EQ(png.width, 480U);
  ASSERT_EQ(png.height, 272U);
  EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));

  const std::string raw = dir.File("frame.raw");
  const ToolRun shown = RunTool({out}, {"VANTREL_DISPLAYS=raw:" + raw});
  ASSERT_EQ(shown.status, 0) << shown.out;
  const std::vector<std::uint8_t> frame = ReadBytes(raw);
  ASSERT_EQ(frame.size(), kFrameBytes);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const Rgb p = PixelOf(png, x, y);
      ASSERT_TRUE(OnLattice(p)) << x << "," << y << ": " << Text(p);
      const Rgb widened = Widen565(WordAt(frame, x, y));
      ASSERT_TRUE(widened.r == p.r && widened.g == p.g && widened.b == p.b) << x << "," << y;
    }
  }
}

TEST_F(PrepareRun, APictureOfThePanelsSizeIsOnlyReduced) {
  // Colours the panel has, so the reduction keeps every one.
  unsigned seed = 3;
  const Picture picture = Filled(kFrameWidth, kFrameHeight, [&](int, int) {
    seed = seed * 1103515245U + 12345U;
    return Widen565(static_cast<std::uint16_t>(seed >> 16U));
  });
  ASSERT_TRUE(WritePpm(dir.File("panel.ppm"), picture));
  ASSERT_EQ(Prepare({dir.File("panel.ppm"), out}).status, 0);
  const PngFile png = ReadPng(out);
  ASSERT_TRUE(png.read);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const Rgb want = picture.pixels[PixelIndex(picture, x, y)];
      const Rgb got = PixelOf(png, x, y);
      ASSERT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b) << x << "," << y;
    }
  }
}

// --rotate=N fits to the display's own shape and turns into the frame, so
// that a display entry with the same rotate= shows it upright.
TEST_F(PrepareRun, TurnedForADisplayMountedTurnedItShowsUpright) {
  ASSERT_TRUE(WritePng(dir.File("q.png"), Quarters(68, 120)));
  const Corners upright{kRed, kGreen, kBlue, kWhite};
  for (const char* degrees : {"90", "270", "180"}) {
    ASSERT_EQ(Prepare({"--fit=stretch", std::string("--rotate=") + degrees, dir.File("q.png"), out})
                  .status,
              0);
    const std::string device = dir.File("device.png");
    const ToolRun shown = RunTool({out}, {"VANTREL_DISPLAYS=png:" + device + ",rotate=" + degrees});
    ASSERT_EQ(shown.status, 0) << shown.out;
    const PngFile png = ReadPng(device);
    EXPECT_EQ(png.width, std::string(degrees) == "180" ? 480U : 272U) << degrees;
    ExpectCorners(png, upright, std::string("rotate=") + degrees);
  }
}

TEST_F(PrepareRun, PicturesThatCannotBeReadEndCleanlyAndLeaveTheOutputAlone) {
  const std::vector<std::uint8_t> kept = {'k', 'e', 'p', 't'};
  ASSERT_TRUE(WriteBytes(out, kept));
  ASSERT_TRUE(WritePng(dir.File("good.png"), Quarters(64, 64)));
  std::vector<std::uint8_t> truncated = ReadBytes(dir.File("good.png"));
  truncated.resize(60);
  ASSERT_TRUE(WriteBytes(dir.File("truncated.png"), truncated));
  ASSERT_TRUE(WriteBytes(dir.File("empty.jpg"), {}));
  ASSERT_TRUE(WriteBytes(dir.File("text.png"), {'n', 'o', 't', '\n'}));
  ASSERT_EQ(mkdir(dir.File("folder.png").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo.png").c_str(), 0644), 0);  // no writer: no wait either
  for (const char* name :
       {"truncated.png", "empty.jpg", "text.png", "folder.png", "fifo.png", "missing.png"}) {
    const ToolRun run = Prepare({dir.File(name), out});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, "vantrel_prepare: cannot read \"" + dir.File(name) + "\" as a picture\n");
    EXPECT_EQ(ReadBytes(out), kept) << name;
  }
  ASSERT_TRUE(WriteBytes(dir.File("bomb.png"), BombPng()));
  const ToolRun bomb = Prepare({dir.File("bomb.png"), out});
  EXPECT_EQ(bomb.status, 1);
  EXPECT_EQ(bomb.err, "vantrel_prepare: cannot fit \"" + dir.File("bomb.png") +
                          "\": it has more than 128 megapixels\n");
  EXPECT_EQ(ReadBytes(out), kept);
  EXPECT_EQ(DirectoryEntries(dir.path).size(), 8U) << "no file left behind";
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

// The tool's hostile files: a GIF declaring 65535 x 65535 pixels over one
// empty code block (no header-only read for GIF), a two-byte WBMP, and a
// 16-bit PSD, which is a picture after all.
TEST_F(PrepareRun, TheToolsHostileFilesEndWithAnAnswer) {
  ASSERT_TRUE(WriteBytes(
      dir.File("giant.gif"),
      {'G',  'I',  'F',  '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00,
       0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x08, 0x02, 0x00, 0x01, 0x00, 0x3B}));
  ASSERT_TRUE(WriteBytes(dir.File("two.wbmp"), {0, 0}));
  for (const char* name : {"giant.gif", "two.wbmp"}) {
    const ToolRun run = Prepare({dir.File(name), out});
    EXPECT_EQ(run.status, 1) << name;
    // The GIF's 4 GB bitmap fails under the address-space limit; where the
    // limit is not applied (ASan builds) it is made, and refused by its size.
    const std::string quoted = "\"" + dir.File(name) + "\"";
    EXPECT_TRUE(run.err == "vantrel_prepare: cannot read " + quoted + " as a picture\n" ||
                run.err ==
                    "vantrel_prepare: cannot fit " + quoted + ": it has more than 128 megapixels\n")
        << run.err;
  }
  ASSERT_TRUE(WritePpm(dir.File("q.ppm"), Quarters(480, 272)));
  ASSERT_TRUE(Convert(dir.File("q.ppm") + " -depth 16 " + dir.File("deep.psd")));
  ASSERT_EQ(Prepare({dir.File("deep.psd"), out}).status, 0);
  ExpectCorners(ReadPng(out), {kRed, kGreen, kBlue, kWhite}, "16-bit PSD");
}

// An empty file named .pct makes FreeImage's PICT reader loop for ever:
// the decoder's processor-time limit ends it, after 20 s.
TEST_F(PrepareRun, AReaderThatLoopsIsEndedByTheProcessorTimeLimit) {
  ASSERT_TRUE(WriteBytes(dir.File("empty.pct"), {}));
  const ToolRun run = Prepare({dir.File("empty.pct"), out});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "vantrel_prepare: cannot read \"" + dir.File("empty.pct") + "\" as a picture\n");
}

TEST_F(PrepareRun, BadOptionsAndUnwritableOutputsSaySoWithTheirStatus) {
  ASSERT_TRUE(WritePng(dir.File("good.png"), Quarters(64, 64)));
  const ToolRun bad = Prepare({"--fit=fill", dir.File("good.png"), out});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(Lines(bad.err).at(0), "vantrel_prepare: bad value in \"--fit=fill\"");
  EXPECT_EQ(Lines(bad.err).at(1), "Usage: vantrel_prepare [OPTIONS] INPUT OUTPUT");
  EXPECT_EQ(Prepare({dir.File("good.png")}).status, 2);

  const ToolRun help = Prepare({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(Lines(help.out).at(0), "Usage: vantrel_prepare [OPTIONS] INPUT OUTPUT");
  EXPECT_EQ(
      std::system((std::string(VANTREL_PREPARE_PATH) + " --help >/dev/full 2>/dev/null").c_str()),
      1 << 8);

  const std::string nowhere = dir.File("missing/out.png");
  const ToolRun unwritable = Prepare({dir.File("good.png"), nowhere});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err.rfind("vantrel_prepare: cannot write \"" + nowhere + "\": ", 0), 0U)
      << unwritable.err;
  // Neither a folder nor a FIFO (nor, for root, a device) is replaced.
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  for (const char* name : {"folder", "fifo"}) {
    const ToolRun run = Prepare({dir.File("good.png"), dir.File(name)});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(Lines(run.err).size(), 1U) << run.err;
  }
  struct stat fifo = {};
  ASSERT_EQ(lstat(dir.File("fifo").c_str(), &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
}

}  // namespace
