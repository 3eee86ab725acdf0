// Puts a frame into framebuffer memory of any pixel layout the library
// drives. The memory is a plain buffer here, so this runs without a device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_rotation.h"

// One colour channel's bits within a device pixel.
struct FbChannel {
  unsigned offset = 0;
  unsigned length = 0;
};

struct FbPixelFormat {
  unsigned bits_per_pixel = 0;  // 16, 24 or 32
  FbChannel red, green, blue;
  FbChannel transp;  // alpha, written opaque; length 0 when the pixel has none
};

// The layouts both device kinds meet most, as the kernel describes them for
// a framebuffer and as DRM's fourcc codes of the same name lay out a pixel
// in the processor's byte order.
constexpr FbPixelFormat kFbRgb565 = {16, {11, 5}, {5, 6}, {0, 5}, {0, 0}};
constexpr FbPixelFormat kFbXrgb8888 = {32, {16, 8}, {8, 8}, {0, 8}, {0, 0}};

// The common name of a layout ("RGB565", "XBGR8888", ...); null for one
// that has none here.
const char* FbFormatName(const FbPixelFormat& format);

// Where the frame lands in the device's memory: the top-left corner, in the
// device's own rows and columns, of the rectangle the turned frame fills
// (480x272, or 272x480 when turned a quarter; frame_rotation.h says which
// frame corner goes where).
struct FbPlacement {
  std::size_t line_length = 0;  // bytes from the start of one row to the next
  unsigned x = 0;               // in pixels
  unsigned y = 0;               // in rows
  Rotation rotation = Rotation::Deg0;
};

enum class FbPlaceOutcome { Placed, RowsOverlap, OutsideMemory };

// 16 bits: 5-6-5 with red at either end; 24 and 32 bits: any channels
// inside the pixel that do not overlap.
bool FbFormatDrivable(const FbPixelFormat& format);

// Whether a frame placed so fits the rows and the memory; drawing needs kPlaced.
FbPlaceOutcome FbCheckPlacement(const FbPixelFormat& format, const FbPlacement& placement,
                                std::size_t memory_bytes);

// Converts the frame (kFrameBytes of 5-6-5 words, low byte first) to the
// device's pixels, turned as the placement says, and writes the rectangle's
// rows; touches no byte outside them. Needs no device: the DRM kind calls it
// on a mapped dumb buffer as the fb kind does on mapped framebuffer memory.
FbPlaceOutcome FbPlaceFrame(const FbPixelFormat& format, const FbPlacement& placement,
                            const std::uint8_t* frame, std::uint8_t* memory,
                            std::size_t memory_bytes);
