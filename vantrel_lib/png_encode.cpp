#include "png_encode.h"

#include <csetjmp>

#include "frame_layout.h"

namespace {

constexpr int kChannelBits = 8;
constexpr std::size_t kRgbBytes = 3;

// libpng reports errors here, and this unit's functions return false
// instead of letting libpng print and abort.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// Warnings concern nothing a caller could act on; the library never prints
// from below its exported functions.
void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void AppendToBuffer(png_structp png, png_bytep data, png_size_t length) {
  auto* buffer = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  buffer->insert(buffer->end(), data, data + length);
}

void FlushNothing(png_structp /*png*/) {}

// The part libpng may leave by longjmp: it holds no object with a
// destructor, and nothing it changes after setjmp is read after a jump.
bool WritePng(png_structp png, png_infop info, const std::uint8_t* frame, Rotation rotation,
              const PngSettings& settings, std::vector<std::uint8_t>& buffer) {
  png_byte row[kFrameWidth * kRgbBytes];  // the widest turn's row
  const TurnedSize size = TurnedFrameSize(rotation);
  const FrameWalk walk = TurnedFrameWalk(rotation);
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_write_fn(png, &buffer, AppendToBuffer, FlushNothing);
  png_set_IHDR(png, info, size.width, size.height, kChannelBits, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, settings.level);
  png_set_compression_strategy(png, settings.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
  png_write_info(png, info);
  for (std::ptrdiff_t y = 0; y < static_cast<std::ptrdiff_t>(size.height); ++y) {
    WidenPixels565(frame + walk.first + y * walk.next_row, walk.next_column,
                   static_cast<int>(size.width), row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void WidenPixels565(const std::uint8_t* words, std::ptrdiff_t step, int pixels, std::uint8_t* rgb) {
  for (int x = 0; x < pixels; ++x, words += step, rgb += kRgbBytes) {
    const unsigned word = FrameWord(words);
    const unsigned red = word >> 11;
    const unsigned green = (word >> 5) & 0x3f;
    const unsigned blue = word & 0x1f;
    rgb[0] = static_cast<std::uint8_t>((red << 3) | (red >> 2));
    rgb[1] = static_cast<std::uint8_t>((green << 2) | (green >> 4));
    rgb[2] = static_cast<std::uint8_t>((blue << 3) | (blue >> 2));
  }
}

bool EncodeFramePng(const std::uint8_t* frame, Rotation rotation, const PngSettings& settings,
                    std::vector<std::uint8_t>& png, std::string& reason) {
  png.clear();
  png_structp writer =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, OnPngError, OnPngWarning);
  png_infop info = writer == nullptr ? nullptr : png_create_info_struct(writer);
  if (info == nullptr) {
    png_destroy_write_struct(&writer, nullptr);
    reason = "cannot set up the PNG encoder";
    return false;
  }
  const bool written = WritePng(writer, info, frame, rotation, settings, png);
  png_destroy_write_struct(&writer, &info);
  if (!written) {
    reason = "cannot encode the frame as PNG: " + reason;
  }
  return written;
}
