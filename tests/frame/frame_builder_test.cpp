// Frame preparation against pictures written without FreeImage, so that a
// flip or channel swap made symmetrically on both sides cannot pass.
#include "frame_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "freeimage_library.h"
#include "test_files.h"
#include "test_images.h"

namespace {

constexpr std::uint8_t kUntouched = 0xA5;

const FreeImageCalls& Fi() {
  static FreeImageCalls fi;
  static const bool loaded = LoadFreeImageCalls(fi);
  EXPECT_TRUE(loaded);
  return fi;
}

// The in-process decode of the file at `path`; a file that cannot be opened
// answers ImageNotLoadable, as in the child.
FrameOutcome DecodeFile(const std::string& path, std::uint8_t* frame) {
  std::FILE* picture = std::fopen(path.c_str(), "rb");
  if (picture == nullptr) {
    return FrameOutcome::ImageNotLoadable;
  }
  const FrameOutcome outcome = DecodeFrame(Fi(), picture, path.c_str(), frame);
  std::fclose(picture);
  return outcome;
}

// One in-process decode into a frame filled with kUntouched beforehand, so
// that a failed decode can be seen to leave the caller's bytes alone.
struct Decoded {
  explicit Decoded(const std::string& path) : outcome(DecodeFile(path, frame.data())) {}
  bool Untouched() const { return frame == std::vector<std::uint8_t>(kFrameBytes, kUntouched); }
  std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(kFrameBytes, kUntouched);
  FrameOutcome outcome;
};

using Writer = std::function<bool(const std::string&, const Picture&)>;

struct FixtureCase {
  const char* name;
  const char* file;
  Writer write;
};
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class FrameFromPicture : public ::testing::TestWithParam<FixtureCase> {};

// Every readable encoding of the same 8-bit-per-channel picture, 16-bit ones
// included, gives the same frame: 5-6-5 keeps only the high bits.
TEST_P(FrameFromPicture, PacksTopRowFirstInFiveSixFive) {
  ScopedDir dir;
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
  const std::string path = dir.File(GetParam().file);
  ASSERT_TRUE(GetParam().write(path, card));

  Decoded decoded(path);
  ASSERT_EQ(decoded.outcome, FrameOutcome::FrameReady);
  const std::vector<std::uint8_t>& frame = decoded.frame;
  EXPECT_EQ(frame[0], 0x00);  // top-left pure red is 0xF800, low byte first
  EXPECT_EQ(frame[1], 0xF8);
  EXPECT_EQ(frame[260160], 0x1F);  // bottom-left pure blue starts the last row
  EXPECT_EQ(frame[260161], 0x00);
  EXPECT_TRUE(frame == ExpectedFrame(card));
}

const FixtureCase kEncodings[] = {
    {"Ppm8", "card.ppm", [](auto& p, auto& c) { return WritePpm(p, c); }},
    {"Ppm16", "card16.ppm", [](auto& p, auto& c) { return WritePpm(p, c, true); }},
    {"Png8", "card.png", [](auto& p, auto& c) { return WritePng(p, c); }},
    {"Png16", "card16.png", [](auto& p, auto& c) { return WritePng(p, c, PngLayout::Rgb16); }},
    // Contents decide over the name: a PNG named .bmp loads as PNG.
    {"PngNamedBmp", "card.bmp", [](auto& p, auto& c) { return WritePng(p, c); }},
};
INSTANTIATE_TEST_SUITE_P(Encodings, FrameFromPicture, ::testing::ValuesIn(kEncodings),
                         [](const auto& test) { return std::string(test.param.name); });

// A Windows bitmap under each longer info header shows exactly the frame of
// the same pixels under the 40-byte one, which is the picture's own where
// its pixels hold the picture's bits unchanged (FreeImage widens 5-5-5
// words by its own rounding).
struct BmpCase {
  const char* name;
  BmpPixels pixels;
  bool top_down;
  bool exact = true;
};
void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

class BmpHeader : public ::testing::TestWithParam<std::tuple<int, BmpCase>> {};

TEST_P(BmpHeader, ShowsAsTheFortyByteHeaderDoes) {
  const auto& [info_bytes, kind] = GetParam();
  const bool palette = kind.pixels == BmpPixels::Palette8 || kind.pixels == BmpPixels::Rle8 ||
                       kind.pixels == BmpPixels::Rle4;
  const Picture card = palette ? PaletteCard(kFrameWidth, kFrameHeight)
                               : MakeTestCard(kFrameWidth, kFrameHeight);
  BmpForm form;
  form.pixels = kind.pixels;
  form.top_down = kind.top_down;
  ScopedDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("forty.bmp"), BmpBytes(card, form)));
  form.info_bytes = info_bytes;
  ASSERT_TRUE(WriteBytes(dir.File("longer.bmp"), BmpBytes(card, form)));
  const Decoded forty(dir.File("forty.bmp"));
  const Decoded longer(dir.File("longer.bmp"));
  ASSERT_EQ(forty.outcome, FrameOutcome::FrameReady);
  ASSERT_EQ(longer.outcome, FrameOutcome::FrameReady);
  EXPECT_TRUE(longer.frame == forty.frame);
  EXPECT_TRUE(!kind.exact || longer.frame == ExpectedFrame(card));
}

const BmpCase kBmpKinds[] = {
    {"Rgb24", BmpPixels::Rgb24, false},       {"Rgb24TopDown", BmpPixels::Rgb24, true},
    {"Alpha32", BmpPixels::Alpha32, false},   {"Alpha32TopDown", BmpPixels::Alpha32, true},
    {"Masks565", BmpPixels::Masks565, false}, {"Masks565TopDown", BmpPixels::Masks565, true},
    {"Masks555", BmpPixels::Masks555, false, false}, {"Rgb555", BmpPixels::Rgb555, false, false},
    {"Palette8", BmpPixels::Palette8, false}, {"Rle8", BmpPixels::Rle8, false},
    {"Rle4", BmpPixels::Rle4, false}};
INSTANTIATE_TEST_SUITE_P(Kinds, BmpHeader,
                         ::testing::Combine(::testing::Values(52, 56, 108, 124),
                                            ::testing::ValuesIn(kBmpKinds)),
                         [](const auto& test) {
                           return std::get<1>(test.param).name + std::string("Under") +
                                  std::to_string(std::get<0>(test.param));
                         });

// ImageMagick's default BMP (the 124-byte header, 24-bit) and GIMP's kind
// (the 108-byte header, 32-bit bit fields with alpha) with a colour profile
// embedded before the pixels: the profile is skipped, as FreeImage skips it.
TEST(BmpHeader, AsTodaysProgramsWriteThem) {
  ScopedDir dir;
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
  BmpForm gimp;
  gimp.info_bytes = 108;
  gimp.pixels = BmpPixels::Alpha32;
  BmpForm profiled;
  profiled.info_bytes = 124;
  profiled.profile_bytes = 600;
  ASSERT_TRUE(WriteBytes(dir.File("gimp.bmp"), BmpBytes(card, gimp)));
  ASSERT_TRUE(WriteBytes(dir.File("profiled.bmp"), BmpBytes(card, profiled)));
  std::vector<std::string> files = {"gimp.bmp", "profiled.bmp"};
  ASSERT_TRUE(WritePpm(dir.File("card.ppm"), card));
  const std::string convert = "convert " + dir.File("card.ppm") + " " + dir.File("magick.bmp");
  if (std::system((convert + " 2>/dev/null").c_str()) == 0) {
    files.emplace_back("magick.bmp");
  }
  for (const std::string& file : files) {
    const Decoded decoded(dir.File(file));
    ASSERT_EQ(decoded.outcome, FrameOutcome::FrameReady) << file;
    EXPECT_TRUE(decoded.frame == ExpectedFrame(card)) << file;
  }
  if (files.size() < 3) {
    GTEST_SKIP() << "ImageMagick is not installed";
  }
}

TEST(FrameFromPicture, SixteenBitGreyGivesTheGreyFrameOfItsHighBytes) {
  ScopedDir dir;
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
  Picture grey = card;
  for (Rgb& p : grey.pixels) {
    p = Rgb{p.g, p.g, p.g};
  }
  ASSERT_TRUE(WritePng(dir.File("grey16.png"), card, PngLayout::Grey16));
  Decoded decoded(dir.File("grey16.png"));
  ASSERT_EQ(decoded.outcome, FrameOutcome::FrameReady);
  EXPECT_TRUE(decoded.frame == ExpectedFrame(grey));
}

// libtiff's default handlers print a line for every tag they do not know,
// and ImageMagick writes several; FreeImage's TIFF reader leaves them in place.
TEST(FrameFromPicture, ATiffWithUnknownTagsPrintsNothing) {
  ScopedDir dir;
  ASSERT_TRUE(WritePpm(dir.File("card.ppm"), MakeTestCard(kFrameWidth, kFrameHeight)));
  const std::string convert = "convert " + dir.File("card.ppm") + " " + dir.File("card.tif");
  if (std::system((convert + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "ImageMagick is not installed";
  }
  ::testing::internal::CaptureStderr();
  Decoded decoded(dir.File("card.tif"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(decoded.outcome, FrameOutcome::FrameReady);
}

struct SizeCase {
  int width;
  int height;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class WrongSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WrongSize, IsRefusedLeavingTheFrameAlone) {
  ScopedDir dir;
  ASSERT_TRUE(WritePpm(dir.File("p.ppm"), MakeTestCard(GetParam().width, GetParam().height)));
  Decoded decoded(dir.File("p.ppm"));
  EXPECT_EQ(decoded.outcome, FrameOutcome::ImageWrongSize);
  EXPECT_TRUE(decoded.Untouched());
}

INSTANTIATE_TEST_SUITE_P(Sizes, WrongSize,
                         ::testing::Values(SizeCase{480, 273}, SizeCase{479, 272},
                                           SizeCase{272, 480}, SizeCase{481, 272}));

// A PNG chunk: length, type, data, CRC over type and data.
void AppendChunk(std::vector<std::uint8_t>& png, const char* type, std::vector<std::uint8_t> data) {
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) {
    png.push_back(static_cast<std::uint8_t>(length >> shift));
  }
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  png.insert(png.end(), body.begin(), body.end());
  for (int shift = 24; shift >= 0; shift -= 8) {
    png.push_back(static_cast<std::uint8_t>(crc >> shift));
  }
}

// A PNG that declares 20000 x 20000 pixels over a few bytes of pixel data:
// refused from its header alone, never decoded (a full load of it fails, so
// that path would answer ImageNotLoadable).
TEST(WrongSize, IsAnsweredFromTheHeaderWithoutDecoding) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  AppendChunk(png, "IHDR", {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 2, 0, 0, 0});
  AppendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00});
  ScopedDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("bomb.png"), png));
  Decoded decoded(dir.File("bomb.png"));
  EXPECT_EQ(decoded.outcome, FrameOutcome::ImageWrongSize);
  EXPECT_TRUE(decoded.Untouched());
}

struct UnloadableCase {
  const char* name;
  const char* file;
  std::vector<std::uint8_t> contents;  // empty: no file is written
};
void PrintTo(const UnloadableCase& c, std::ostream* os) { *os << c.name; }

class NotLoadable : public ::testing::TestWithParam<UnloadableCase> {};

TEST_P(NotLoadable, LeavesTheFrameAlone) {
  ScopedDir dir;
  const std::string path = *GetParam().file == '\0' ? "" : dir.File(GetParam().file);
  if (!GetParam().contents.empty()) {
    ASSERT_TRUE(WriteBytes(path, GetParam().contents));
  }
  Decoded decoded(path);
  EXPECT_EQ(decoded.outcome, FrameOutcome::ImageNotLoadable);
  EXPECT_TRUE(decoded.Untouched());
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotLoadable,
    ::testing::Values(
        UnloadableCase{"EmptyName", "", {}}, UnloadableCase{"MissingFile", "missing.png", {}},
        // Unrecognised contents fall back on the name, whose load then fails.
        UnloadableCase{"GarbageNamedBmp", "garbage.bmp", std::vector<std::uint8_t>(64, 0x5A)},
        UnloadableCase{"GarbageUnnamed", "garbage", std::vector<std::uint8_t>(64, 0x5A)}),
    [](const auto& test) { return std::string(test.param.name); });

// FreeImage's own allocation, from the library the decoder loads (so the
// test links no FreeImage of its own on any system).
FIBITMAP* AllocateT(FREE_IMAGE_TYPE type, int width, int height) {
  static const auto allocate = reinterpret_cast<decltype(&FreeImage_AllocateT)>(
      FindFreeImageFunction(OpenFreeImageLibrary(), "FreeImage_AllocateT"));
  return allocate != nullptr ? allocate(type, width, height, 8, 0, 0, 0) : nullptr;
}

// FreeImage's 5-6-5 conversion takes only standard bitmaps; other pixel types
// are first brought to one.
TEST(Conversion, BringsEveryPixelTypeWithAWayToFiveSixFive) {
  for (FREE_IMAGE_TYPE type : {FIT_RGB16, FIT_RGBA16, FIT_UINT16, FIT_RGBF, FIT_RGBAF, FIT_INT16,
                               FIT_UINT32, FIT_INT32, FIT_FLOAT, FIT_DOUBLE}) {
    FIBITMAP* bitmap = AllocateT(type, kFrameWidth, kFrameHeight);
    ASSERT_NE(bitmap, nullptr) << type;
    FIBITMAP* converted = ConvertToFrameFormat(Fi(), bitmap);
    ASSERT_NE(converted, nullptr) << type;
    EXPECT_EQ(Fi().GetBPP(converted), 16u) << type;
    EXPECT_EQ(Fi().GetImageType(bitmap), type) << "the loaded bitmap stays as it was";
    Fi().Unload(converted);
    Fi().Unload(bitmap);
  }
}

TEST(Conversion, AnswersNullWhereFreeImageHasNoWay) {
  FIBITMAP* complex = AllocateT(FIT_COMPLEX, kFrameWidth, kFrameHeight);
  ASSERT_NE(complex, nullptr);
  EXPECT_EQ(ConvertToFrameFormat(Fi(), complex), nullptr);
  Fi().Unload(complex);
}

}  // namespace
