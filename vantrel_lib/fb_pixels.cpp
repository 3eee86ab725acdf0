#include "fb_pixels.h"

#include <cstring>

#include "frame_layout.h"

namespace {

constexpr unsigned kRedBits = 5;
constexpr unsigned kGreenBits = 6;
constexpr unsigned kBlueBits = 5;
constexpr unsigned kRedShift = kGreenBits + kBlueBits;  // 11
constexpr unsigned kGreenShift = kBlueBits;             // 5
constexpr unsigned kBitsPerByte = 8;
// A device pixel is stored in the processor's byte order.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

bool SameChannel(const FbChannel& a, unsigned offset, unsigned length) {
  return a.offset == offset && a.length == length;
}

bool IsRgb565(const FbPixelFormat& f) {
  return f.bits_per_pixel == 16 && SameChannel(f.red, kRedShift, kRedBits) &&
         SameChannel(f.green, kGreenShift, kGreenBits) && SameChannel(f.blue, 0, kBlueBits);
}

bool IsBgr565(const FbPixelFormat& f) {
  return f.bits_per_pixel == 16 && SameChannel(f.red, 0, kRedBits) &&
         SameChannel(f.green, kGreenShift, kGreenBits) && SameChannel(f.blue, kRedShift, kBlueBits);
}

// The channel's bits as a mask within the pixel; 0 when it does not fit.
std::uint64_t ChannelMask(const FbChannel& c, unsigned bits_per_pixel) {
  if (c.length > bits_per_pixel || c.offset > bits_per_pixel - c.length) {
    return 0;
  }
  return ((std::uint64_t{1} << c.length) - 1) << c.offset;
}

bool WideChannelsDrivable(const FbPixelFormat& f) {
  const std::uint64_t red = ChannelMask(f.red, f.bits_per_pixel);
  const std::uint64_t green = ChannelMask(f.green, f.bits_per_pixel);
  const std::uint64_t blue = ChannelMask(f.blue, f.bits_per_pixel);
  const std::uint64_t transp = ChannelMask(f.transp, f.bits_per_pixel);
  const bool alpha_fits = f.transp.length == 0 || transp != 0;
  return red != 0 && green != 0 && blue != 0 && alpha_fits && (red & green) == 0 &&
         ((red | green) & blue) == 0 && ((red | green | blue) & transp) == 0;
}

// Widens (or narrows) a `from`-bit value to `to` bits by repeating its bits
// from the top, so that full scale stays full scale and zero stays zero.
std::uint32_t Widen(std::uint32_t value, int from, int to) {
  if (to <= from) {
    return value >> (from - to);
  }
  std::uint32_t out = 0;
  for (int shift = to - from; shift > -from; shift -= from) {
    out |= shift >= 0 ? value << shift : value >> -shift;
  }
  return out;
}

// Each channel's device bits for every value of its 5-6-5 field.
struct ChannelTables {
  std::uint32_t red[1u << kRedBits];
  std::uint32_t green[1u << kGreenBits];
  std::uint32_t blue[1u << kBlueBits];
  std::uint32_t opaque;
};

void FillTable(std::uint32_t* table, unsigned bits, const FbChannel& channel) {
  // A drivable channel is at most 32 bits long, so both fit an int.
  const int from = static_cast<int>(bits);
  const int to = static_cast<int>(channel.length);
  for (std::uint32_t v = 0; v < (1u << bits); ++v) {
    table[v] = Widen(v, from, to) << channel.offset;
  }
}

void FillTables(const FbPixelFormat& f, ChannelTables& t) {
  FillTable(t.red, kRedBits, f.red);
  FillTable(t.green, kGreenBits, f.green);
  FillTable(t.blue, kBlueBits, f.blue);
  t.opaque = static_cast<std::uint32_t>(ChannelMask(f.transp, f.bits_per_pixel));
}

void StorePixel(std::uint32_t value, unsigned bytes, std::uint8_t* at) {
  for (unsigned i = 0; i < bytes; ++i) {
    const unsigned byte = kLittleEndian ? i : bytes - 1 - i;
    at[i] = static_cast<std::uint8_t>(value >> (byte * kBitsPerByte));
  }
}

// Converts `pixels` frame pixels, `step` bytes apart, into one device row.
void ConvertRow(const ChannelTables& t, unsigned pixel_bytes, const std::uint8_t* source,
                std::ptrdiff_t step, unsigned pixels, std::uint8_t* target) {
  for (unsigned x = 0; x < pixels; ++x, source += step, target += pixel_bytes) {
    const unsigned word = FrameWord(source);
    const std::uint32_t pixel = t.red[word >> kRedShift] |
                                t.green[(word >> kGreenShift) & ((1u << kGreenBits) - 1)] |
                                t.blue[word & ((1u << kBlueBits) - 1)] | t.opaque;
    StorePixel(pixel, pixel_bytes, target);
  }
}

// Where row `y` of the turned frame's rectangle starts in the device's memory.
std::size_t RowStart(const FbPlacement& placement, unsigned pixel_bytes, std::size_t y) {
  return (std::size_t{placement.y} + y) * placement.line_length +
         std::size_t{placement.x} * pixel_bytes;
}

}  // namespace

const char* FbFormatName(const FbPixelFormat& format) {
  struct Named {
    FbPixelFormat format;
    const char* name;
  };
  static const Named kNamed[] = {
      {kFbRgb565, "RGB565"},
      {{16, {0, 5}, {5, 6}, {11, 5}, {0, 0}}, "BGR565"},
      {kFbXrgb8888, "XRGB8888"},
      {{32, {0, 8}, {8, 8}, {16, 8}, {0, 0}}, "XBGR8888"},
      {{32, {16, 8}, {8, 8}, {0, 8}, {24, 8}}, "ARGB8888"},
      {{32, {0, 8}, {8, 8}, {16, 8}, {24, 8}}, "ABGR8888"},
      {{24, {16, 8}, {8, 8}, {0, 8}, {0, 0}}, "RGB888"},
      {{24, {0, 8}, {8, 8}, {16, 8}, {0, 0}}, "BGR888"},
  };
  const auto same = [](const FbChannel& a, const FbChannel& b) {
    return a.offset == b.offset && a.length == b.length;
  };
  for (const Named& n : kNamed) {
    if (n.format.bits_per_pixel == format.bits_per_pixel && same(n.format.red, format.red) &&
        same(n.format.green, format.green) && same(n.format.blue, format.blue) &&
        same(n.format.transp, format.transp)) {
      return n.name;
    }
  }
  return nullptr;
}

bool FbFormatDrivable(const FbPixelFormat& format) {
  switch (format.bits_per_pixel) {
    case 16:
      return IsRgb565(format) || IsBgr565(format);
    case 24:
    case 32:
      return WideChannelsDrivable(format);
    default:
      return false;
  }
}

FbPlaceOutcome FbCheckPlacement(const FbPixelFormat& format, const FbPlacement& placement,
                                std::size_t memory_bytes) {
  // In 64 bits, as a 32-bit system's size_t would wrap on a driver's
  // offsets near 2^32 and let the frame be written outside the memory.
  const std::uint64_t pixel_bytes = format.bits_per_pixel / kBitsPerByte;
  const TurnedSize size = TurnedFrameSize(placement.rotation);
  const std::uint64_t row_end = (std::uint64_t{placement.x} + size.width) * pixel_bytes;
  if (row_end > placement.line_length) {
    return FbPlaceOutcome::RowsOverlap;
  }
  // The last row starts at last_row * line_length; dividing instead of
  // multiplying keeps the test from wrapping at any size. line_length is
  // at least row_end, which is not 0.
  const std::uint64_t last_row = std::uint64_t{placement.y} + size.height - 1;
  if (row_end > memory_bytes || last_row > (memory_bytes - row_end) / placement.line_length) {
    return FbPlaceOutcome::OutsideMemory;
  }
  return FbPlaceOutcome::Placed;
}

FbPlaceOutcome FbPlaceFrame(const FbPixelFormat& format, const FbPlacement& placement,
                            const std::uint8_t* frame, std::uint8_t* memory,
                            std::size_t memory_bytes) {
  const FbPlaceOutcome fits = FbCheckPlacement(format, placement, memory_bytes);
  if (fits != FbPlaceOutcome::Placed) {
    return fits;
  }
  // Unturned RGB565 is the frame's own layout: its rows go across as they are.
  const bool copy_rows = kLittleEndian && IsRgb565(format) && placement.rotation == Rotation::Deg0;
  ChannelTables tables;
  if (!copy_rows) {
    FillTables(format, tables);
  }
  const unsigned pixel_bytes = format.bits_per_pixel / kBitsPerByte;
  const TurnedSize size = TurnedFrameSize(placement.rotation);
  const FrameWalk walk = TurnedFrameWalk(placement.rotation);
  for (std::size_t y = 0; y < size.height; ++y) {
    const std::uint8_t* source =
        frame + walk.first + static_cast<std::ptrdiff_t>(y) * walk.next_row;
    std::uint8_t* target = memory + RowStart(placement, pixel_bytes, y);
    if (copy_rows) {
      std::memcpy(target, source, kFrameRowBytes);
    } else {
      ConvertRow(tables, pixel_bytes, source, walk.next_column, size.width, target);
    }
  }
  return FbPlaceOutcome::Placed;
}
