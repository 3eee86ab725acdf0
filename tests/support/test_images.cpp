/*
 * Builds synthetic pictures, encodes them as PPM, PNG or BMP, computes the frame bytes expected of
 * them and reads PNG files back. Every routine addresses pixels through PixelIndex, top row first,
 * so row flipping happens in PixelData alone. For a BMP, BmpBytes encodes the pixels first, since
 * the header states their size, then lays out headers, masks, palette, profile and pixels in that
 * order. PaletteCard and the palette kinds share kPaletteColours, which ties the picture's colours
 * to the indices written.
 */
#include "test_images.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "frame_layout.h"

// Both sides must be at least 2, because the gradients divide by width - 1 and height - 1. Red
// grows along x and green along y: at width 800, x = 400 gives 400 * 255 / 799 = 127, and x = 799
// gives 255.
Picture MakeTestCard(int width, int height) {
  Picture picture{
      width, height,
      std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto r = static_cast<std::uint8_t>(x * 255 / (width - 1));
      const auto g = static_cast<std::uint8_t>(y * 255 / (height - 1));
      // Blue wraps at 256, so it changes by 7 from column to column and by 13 from row to row: x =
      // 40, y = 0 gives 280, stored as 24.
      const auto b = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
      picture.pixels[PixelIndex(picture, x, y)] = Rgb{r, g, b};
    }
  }
  // The corners are set after the gradients, which would otherwise overwrite them: the formula
  // alone makes the top left black, not red.
  auto at = [&](int x, int y) -> Rgb& { return picture.pixels[PixelIndex(picture, x, y)]; };
  at(0, 0) = Rgb{255, 0, 0};
  at(width - 1, 0) = Rgb{0, 255, 0};
  at(0, height - 1) = Rgb{0, 0, 255};
  at(width - 1, height - 1) = Rgb{255, 255, 255};
  return picture;
}

// In sixteen-bit form 0xAB is written as 0xAB 0xAB, which is 0xAB * 257, and 255 becomes the
// stated maximum 65535. If the file can't be opened, the stream stays failed through the writes
// and the result is false.
bool WritePpm(const std::string& path, const Picture& picture, bool sixteen_bits) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n"
      << picture.width << " " << picture.height << "\n"
      << (sixteen_bits ? 65535 : 255) << "\n";
  for (const Rgb& p : picture.pixels) {
    for (std::uint8_t v : {p.r, p.g, p.b}) {
      out.put(static_cast<char>(v));
      if (sixteen_bits) {
        out.put(static_cast<char>(v));  // v * 257: high and low byte alike
      }
    }
  }
  return static_cast<bool>(out);
}

namespace {

// For the 16-bit layouts each sample is written twice, giving v * 257. As both bytes are equal,
// PNG's high-byte-first order needs no swapping.
std::vector<std::uint8_t> PngRow(const Picture& picture, int y, PngLayout layout) {
  std::vector<std::uint8_t> row;
  for (int x = 0; x < picture.width; ++x) {
    const Rgb& p = picture.pixels[PixelIndex(picture, x, y)];
    if (layout == PngLayout::Grey16) {
      row.insert(row.end(), {p.g, p.g});
    } else if (layout == PngLayout::Rgb16) {
      row.insert(row.end(), {p.r, p.r, p.g, p.g, p.b, p.b});
    } else {
      row.insert(row.end(), {p.r, p.g, p.b});
    }
  }
  return row;
}

}  // namespace

bool WritePng(const std::string& path, const Picture& picture, PngLayout layout) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // libpng reports an error by jumping back here with a nonzero value. The block is then skipped,
  // ok stays false, and the cleanup below still runs.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    const int depth = layout == PngLayout::Rgb8 ? 8 : 16;
    const int colour = layout == PngLayout::Grey16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), depth, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
      std::vector<std::uint8_t> row = PngRow(picture, y, layout);
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first in the condition so that the file is closed even after a libpng error. It
  // also flushes buffered data, so a failure there makes the result false.
  return std::fclose(file) == 0 && ok;
}

namespace {

// The order matters: PaletteCard puts entries 0 to 3 in the corners and uses the rest for its
// bands. Sixteen entries are the most a four-bit RLE4 index can name.
constexpr Rgb kPaletteColours[] = {
    {255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 255}, {0, 0, 0},     {128, 64, 32},
    {32, 200, 96}, {250, 250, 0}, {0, 200, 200},   {200, 0, 200},   {90, 90, 90},  {16, 32, 240},
    {240, 128, 8}, {8, 100, 50},  {180, 180, 255}, {60, 0, 120}};
constexpr std::size_t kPaletteSize = std::size(kPaletteColours);

// The info header's fields and kinds as Windows defines them.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kSrgbSpace = 0x73524742;      // 'sRGB'
constexpr std::uint32_t kEmbeddedProfile = 0x4D424544;  // 'MBED'
constexpr std::uint32_t kImagesIntent = 4;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi
constexpr int kCoreInfoBytes = 40;
constexpr int kEndpointsBytes = 36;

// Appends the low `size` bytes, lowest first, as BMP fields are stored: 0x1234 with size 2 becomes
// 0x34, 0x12. Higher bytes are dropped.
void Put(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size = 4) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// The match must be exact. A colour outside the table gives 16, one past the last entry, so the
// palette kinds need a picture made only of these colours.
std::uint8_t PaletteIndex(Rgb colour) {
  const auto* found = std::find_if(std::begin(kPaletteColours), std::end(kPaletteColours),
                                   [&](const Rgb& c) {
                                     return c.r == colour.r && c.g == colour.g && c.b == colour.b;
                                   });
  return static_cast<std::uint8_t>(found - std::begin(kPaletteColours));
}

// What the headers must say about one pixel kind. The masks are zero for the palette kinds, and
// `palette` decides whether a colour table is written.
struct BmpLayout {
  int bits;
  std::uint32_t compression;
  std::uint32_t masks[4];  // red, green, blue, alpha
  bool palette;
};

// Masks555 and Rgb555 store identical pixels and differ only in the compression field, which
// decides whether masks follow a 40-byte header. Rgb24 leaves the switch for the final return.
BmpLayout LayoutOf(BmpPixels pixels) {
  switch (pixels) {
    case BmpPixels::Alpha32:
      return {32, kBiBitFields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false};
    case BmpPixels::Masks565:
      return {16, kBiBitFields, {0xF800, 0x07E0, 0x001F, 0}, false};
    case BmpPixels::Masks555:
      return {16, kBiBitFields, {0x7C00, 0x03E0, 0x001F, 0}, false};
    case BmpPixels::Rgb555:
      return {16, kBiRgb, {0x7C00, 0x03E0, 0x001F, 0}, false};
    case BmpPixels::Palette8:
      return {8, kBiRgb, {}, true};
    case BmpPixels::Rle8:
      return {8, kBiRle8, {}, true};
    case BmpPixels::Rle4:
      return {4, kBiRle4, {}, true};
    case BmpPixels::Rgb24:
      break;
  }
  return {24, kBiRgb, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, false};
}

// One row as stored uncompressed, padded to four bytes.
void PutRow(std::vector<std::uint8_t>& data, const Picture& picture, int y, BmpPixels pixels) {
  const std::size_t start = data.size();
  for (int x = 0; x < picture.width; ++x) {
    const Rgb p = picture.pixels[PixelIndex(picture, x, y)];
    const std::uint32_t r = p.r, g = p.g, b = p.b;
    if (pixels == BmpPixels::Rgb24) {
      data.insert(data.end(), {p.b, p.g, p.r});
    } else if (pixels == BmpPixels::Alpha32) {
      // Alpha varies with position and wraps at 256: x = 100, y = 0 stores 44. ExpectedFrame
      // ignores it, so a reader that blends by alpha gives a different frame.
      data.insert(data.end(), {p.b, p.g, p.r, static_cast<std::uint8_t>(x * 3 + y)});
    } else if (pixels == BmpPixels::Masks565) {
      // The same conversion as in ExpectedFrame, so the stored word is already the one the frame
      // should hold.
      Put(data, To565(p), 2);
    } else if (pixels == BmpPixels::Rgb555 || pixels == BmpPixels::Masks555) {
      // Keeps the top five bits of each sample: {128, 64, 32} becomes 16, 8 and 4, packed as
      // 0x4104.
      Put(data, (r >> 3U) << 10U | (g >> 3U) << 5U | b >> 3U, 2);
    } else {
      data.push_back(PaletteIndex(p));
    }
  }
  // Padding is counted from this row's own start: five 24-bit pixels take 15 bytes and get one
  // zero.
  while ((data.size() - start) % 4 != 0) {
    data.push_back(0);
  }
}

// One row in runs of one colour: a count and the index (twice over, a
// nibble each, for RLE4).
void PutRunRow(std::vector<std::uint8_t>& data, const Picture& picture, int y, bool nibbles) {
  for (int x = 0; x < picture.width;) {
    const std::uint8_t index = PaletteIndex(picture.pixels[PixelIndex(picture, x, y)]);
    int run = 1;
    // The width test comes first so that no pixel past the row is read. A count is one byte, so
    // 300 equal pixels become runs of 255 and 45. It is at least 1, since a zero count introduces
    // an escape such as the end of a line.
    while (x + run < picture.width && run < 255 &&
           PaletteIndex(picture.pixels[PixelIndex(picture, x + run, y)]) == index) {
      ++run;
    }
    data.push_back(static_cast<std::uint8_t>(run));
    // RLE4 alternates between the two nibbles, so equal ones give a single colour for odd and even
    // counts alike: index 5 becomes 0x55.
    data.push_back(nibbles ? static_cast<std::uint8_t>(index << 4U | index) : index);
    x += run;
  }
}

std::vector<std::uint8_t> PixelData(const Picture& picture, const BmpForm& form) {
  std::vector<std::uint8_t> data;
  const bool runs = form.pixels == BmpPixels::Rle8 || form.pixels == BmpPixels::Rle4;
  for (int row = 0; row < picture.height; ++row) {
    // Without top_down the bottom row is stored first: a height of 3 gives rows 2, 1, 0.
    const int y = form.top_down ? row : picture.height - 1 - row;
    if (runs) {
      PutRunRow(data, picture, y, form.pixels == BmpPixels::Rle4);
      // The end of each line but the last, which the end of the bitmap
      // ends: Debian's FreeImage refuses an RLE8 picture whose last line
      // ends with both.
      if (row + 1 < picture.height) {
        data.insert(data.end(), {0, 0});
      }
    } else {
      PutRow(data, picture, y, form.pixels);
    }
  }
  if (runs) {
    data.insert(data.end(), {0, 1});  // the end of the bitmap
  }
  return data;
}

// The fields after the first 40 bytes, as far as the header goes: the
// masks, then the colour space, its end points and gamma, then the intent
// and the embedded profile's place and size.
void PutLongerFields(std::vector<std::uint8_t>& bmp, const BmpForm& form, const BmpLayout& layout,
                     std::uint32_t profile_at) {
  const int info = form.info_bytes;
  // A mask is written only if it starts inside the header: none for 40 bytes, red, green and blue
  // for 52, and alpha as well from 56 on. They are written whatever the compression.
  for (int i = 0; i < 4 && kCoreInfoBytes + 4 * i < info; ++i) {
    Put(bmp, layout.masks[i]);
  }
  if (info >= 108) {
    Put(bmp, form.profile_bytes > 0 ? kEmbeddedProfile : kSrgbSpace);
    // The end points and three four-byte gamma values stay zero. With the colour space field they
    // take the header from 56 to 108 bytes.
    bmp.insert(bmp.end(), kEndpointsBytes + 12, 0);
  }
  if (info >= 124) {
    Put(bmp, kImagesIntent);
    // The place is written even without a profile, when the size after it is 0. These four fields
    // complete the 124 bytes.
    Put(bmp, profile_at);
    Put(bmp, static_cast<std::uint32_t>(form.profile_bytes));
    Put(bmp, 0);
  }
}

}  // namespace

Picture PaletteCard(int width, int height) {
  Picture picture{
      width, height,
      std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The bands use entries 4 to 15 only, keeping the corner colours unique: x = 46, y = 11
      // gives 2 + 1 = 3, so entry 7. A band is at most 23 pixels wide, which bounds the runs in
      // RLE data.
      picture.pixels[PixelIndex(picture, x, y)] =
          kPaletteColours[4 + static_cast<std::size_t>(x / 23 + y / 11) % (kPaletteSize - 4)];
    }
  }
  picture.pixels[PixelIndex(picture, 0, 0)] = kPaletteColours[0];
  picture.pixels[PixelIndex(picture, width - 1, 0)] = kPaletteColours[1];
  picture.pixels[PixelIndex(picture, 0, height - 1)] = kPaletteColours[2];
  picture.pixels[PixelIndex(picture, width - 1, height - 1)] = kPaletteColours[3];
  return picture;
}

std::vector<std::uint8_t> BmpBytes(const Picture& picture, const BmpForm& form) {
  const BmpLayout layout = LayoutOf(form.pixels);
  const std::vector<std::uint8_t> data = PixelData(picture, form);
  // A 40-byte header has no room for masks, so bit fields put three of them, 12 bytes without
  // alpha, right after it. Longer headers hold them inside.
  const bool trailing_masks = form.info_bytes == kCoreInfoBytes && layout.compression == kBiBitFields;
  const auto colours = static_cast<std::uint32_t>(layout.palette ? kPaletteSize : 0);
  const auto headers = static_cast<std::uint32_t>(14 + form.info_bytes + (trailing_masks ? 12 : 0));
  // The profile follows the palette, and the pixels follow the profile. Palette8 with a 124-byte
  // header and 16 profile bytes gives headers = 138, profile_at = 202 and offset = 218. These sums
  // must match what is appended below.
  const std::uint32_t profile_at = headers + 4 * colours;
  const std::uint32_t offset = profile_at + static_cast<std::uint32_t>(form.profile_bytes);
  std::vector<std::uint8_t> bmp = {'B', 'M'};
  Put(bmp, offset + static_cast<std::uint32_t>(data.size()));
  Put(bmp, 0);
  Put(bmp, offset);
  Put(bmp, static_cast<std::uint32_t>(form.info_bytes));
  Put(bmp, static_cast<std::uint32_t>(picture.width));
  // The cast keeps the two's complement bits, so a top-down height of 480 is stored as 0xFFFFFE20,
  // which reads back as -480.
  Put(bmp, static_cast<std::uint32_t>(form.top_down ? -picture.height : picture.height));
  Put(bmp, 1, 2);
  Put(bmp, static_cast<std::uint32_t>(layout.bits), 2);
  Put(bmp, layout.compression);
  Put(bmp, static_cast<std::uint32_t>(data.size()));
  Put(bmp, kPixelsPerMetre);
  Put(bmp, kPixelsPerMetre);
  Put(bmp, colours);
  Put(bmp, 0);
  // The header counts the profile's place from its own start, not the file's, hence less the 14
  // bytes of the file header.
  PutLongerFields(bmp, form, layout, profile_at - 14);
  for (int i = 0; trailing_masks && i < 3; ++i) {
    Put(bmp, layout.masks[i]);
  }
  for (std::uint32_t i = 0; i < colours; ++i) {
    // A palette entry is stored blue, green, red and a zero byte.
    bmp.insert(bmp.end(), {kPaletteColours[i].b, kPaletteColours[i].g, kPaletteColours[i].r, 0});
  }
  for (int i = 0; i < form.profile_bytes; ++i) {
    bmp.push_back(static_cast<std::uint8_t>(0xA0 + i));  // not a real profile: never read
  }
  bmp.insert(bmp.end(), data.begin(), data.end());
  return bmp;
}

std::vector<std::uint8_t> ExpectedFrame(const Picture& picture) {
  std::vector<std::uint8_t> frame;
  // This only reserves room. The length is two bytes per pixel of the picture, so it equals
  // kFrameBytes only for a picture of the frame's size.
  frame.reserve(kFrameBytes);
  for (const Rgb& p : picture.pixels) {
    const std::uint16_t word = To565(p);
    frame.push_back(static_cast<std::uint8_t>(word & 0xFF));  // low byte first
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return frame;
}

PngFile ReadPng(const std::string& path) {
  PngFile file;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    return file;
  }
  file.width = image.width;
  file.height = image.height;
  // Saved before the next assignment replaces it: the same field describes the file after the
  // first call and the wanted output before the second.
  file.format = image.format;
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE depends on the format, so the buffer is sized only once RGB has been chosen.
  file.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for tightly packed rows. If decoding fails, `read` is false though the
  // sizes and format are already filled in.
  file.read = png_image_finish_read(&image, nullptr, file.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return file;
}
