// vantrel_prepare run as a user runs it, on every system: pictures of known
// layout in, the output PNG read back with libpng, and the tool showing
// that output on the stand-in library's raw: and png: displays; pictures
// that cannot be read, and bad options, with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "frame_layout.h"
#include "prepare_pictures.h"
#include "test_files.h"
#include "test_frames.h"
#include "test_images.h"
#include "tool_run.h"

namespace {

class PrepareRun : public ::testing::Test {
 protected:
  ScopedDir dir;
  std::string out = dir.File("out.png");
};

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
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder.png")));
  for (const char* name : {"truncated.png", "empty.jpg", "text.png", "folder.png", "missing.png"}) {
    const ToolRun run = Prepare({dir.File(name), out});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, Said("vantrel_prepare: cannot read \"" + dir.File(name) + "\" as a picture"));
    EXPECT_EQ(ReadBytes(out), kept) << name;
  }
  ASSERT_TRUE(WriteBytes(dir.File("bomb.png"), BombPng()));
  const ToolRun bomb = Prepare({dir.File("bomb.png"), out});
  EXPECT_EQ(bomb.status, 1);
  EXPECT_EQ(bomb.err, Said("vantrel_prepare: cannot fit \"" + dir.File("bomb.png") +
                           "\": it has more than 128 megapixels"));
  EXPECT_EQ(ReadBytes(out), kept);
  EXPECT_EQ(DirectoryEntries(dir.path).size(), 7U) << "no file left behind";
}

// The bitmaps today's programs write (a 124-byte header, 5-6-5 bit fields,
// whose masks decide the colours here) are prepared as their 40-byte twins.
TEST_F(PrepareRun, ALongerBmpHeaderIsReadAsTheFortyByteOne) {
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
  BmpForm form;
  form.pixels = BmpPixels::Masks565;
  ASSERT_TRUE(WriteBytes(dir.File("forty.bmp"), BmpBytes(card, form)));
  form.info_bytes = 124;
  ASSERT_TRUE(WriteBytes(dir.File("longer.bmp"), BmpBytes(card, form)));
  ASSERT_EQ(Prepare({dir.File("forty.bmp"), dir.File("forty.png")}).status, 0);
  ASSERT_EQ(Prepare({dir.File("longer.bmp"), out}).status, 0);
  EXPECT_TRUE(ReadBytes(out) == ReadBytes(dir.File("forty.png")));
}

// A run-length TGA of 22 bytes whose header declares 2573 x 8272 pixels:
// FreeImage's reader would build them from its own memory. Every run
// refuses it alike.
TEST_F(PrepareRun, APictureWhoseDataRunsOutIsRefusedEveryRun) {
  // The header (type 10, 24 bits, top row first), then one packet.
  ASSERT_TRUE(WriteBytes(dir.File("cut.tga"), {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0x0A,
                                               0x50, 0x20, 24, 0x20, 0x81, 0x10, 0x20, 0x30}));
  for (int run = 0; run < 4; ++run) {
    const ToolRun prepared = Prepare({dir.File("cut.tga"), out});
    EXPECT_EQ(prepared.status, 1);
    EXPECT_EQ(prepared.err,
              Said("vantrel_prepare: cannot read \"" + dir.File("cut.tga") + "\" as a picture"));
  }
}

// The tool's hostile files: a GIF declaring 65535 x 65535 pixels over one
// empty code block (no header-only read for GIF), and a two-byte WBMP.
TEST_F(PrepareRun, TheToolsHostileFilesEndWithAnAnswer) {
  ASSERT_TRUE(WriteBytes(
      dir.File("giant.gif"),
      {'G',  'I',  'F',  '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00,
       0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x08, 0x02, 0x00, 0x01, 0x00, 0x3B}));
  ASSERT_TRUE(WriteBytes(dir.File("two.wbmp"), {0, 0}));
  for (const char* name : {"giant.gif", "two.wbmp"}) {
    const ToolRun run = Prepare({dir.File(name), out});
    EXPECT_EQ(run.status, 1) << name;
    // The GIF's 4 GB bitmap fails under the memory limit; where the limit
    // is not applied (ASan builds, Wine) it may be made, and is refused by
    // its size.
    const std::string quoted = "\"" + dir.File(name) + "\"";
    EXPECT_TRUE(run.err == Said("vantrel_prepare: cannot read " + quoted + " as a picture") ||
                run.err ==
                    Said("vantrel_prepare: cannot fit " + quoted + ": it has more than 128 megapixels"))
        << run.err;
  }
}

// An empty file named .pct makes FreeImage's PICT reader loop for ever:
// the decoder's processor-time limit ends it after 20 s (where that limit
// is not enforced, under Wine, the 30 s deadline does).
TEST_F(PrepareRun, AReaderThatLoopsIsEnded) {
  ASSERT_TRUE(WriteBytes(dir.File("empty.pct"), {}));
  const ToolRun run = Prepare({dir.File("empty.pct"), out});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            Said("vantrel_prepare: cannot read \"" + dir.File("empty.pct") + "\" as a picture"));
}

TEST_F(PrepareRun, BadOptionsAndUnwritableOutputsSaySoWithTheirStatus) {
  ASSERT_TRUE(WritePng(dir.File("good.png"), Quarters(64, 64)));
  const ToolRun bad = Prepare({"--fit=fill", dir.File("good.png"), out});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(Lines(bad.err).at(0) + "\n", Said("vantrel_prepare: bad value in \"--fit=fill\"").substr(0, 0) +
                                        Lines(Said("vantrel_prepare: bad value in \"--fit=fill\"")).at(0) + "\n");
  EXPECT_EQ(Prepare({dir.File("good.png")}).status, 2);

  const ToolRun help = Prepare({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(Said("Usage: vantrel_prepare [OPTIONS] INPUT OUTPUT"), 0), 0U) << help.out;
  EXPECT_EQ(bad.err.find(Said("Usage: vantrel_prepare [OPTIONS] INPUT OUTPUT")),
            Said("vantrel_prepare: bad value in \"--fit=fill\"").size())
      << bad.err;

  const std::string nowhere = dir.File("missing/out.png");
  const ToolRun unwritable = Prepare({dir.File("good.png"), nowhere});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err.rfind("vantrel_prepare: cannot write \"" + nowhere + "\": ", 0), 0U)
      << unwritable.err;
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder")));
  const ToolRun folder = Prepare({dir.File("good.png"), dir.File("folder")});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err,
            Said("vantrel_prepare: cannot write \"" + dir.File("folder") + "\": it is a directory"));
}
}  // namespace
