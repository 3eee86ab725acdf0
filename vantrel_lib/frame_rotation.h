// A display mounted turned: how far, the size of the turned frame on the
// device, and the order in which to read the frame's pixels to write the
// device's rows top to bottom so that the picture appears upright.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How many degrees clockwise the display is mounted turned, as seen by the
// viewer. The library turns the frame the other way to make up for it.
// Where the frame's corners land, in the device's own rows and columns:
//   Deg0:   top-left at the device's top-left (the frame as it is).
//   Deg90:  top-left at the device's bottom-left, top-right at its top-left,
//           bottom-left at its bottom-right, bottom-right at its top-right.
//   Deg180: top-left at the device's bottom-right, top-right at its
//           bottom-left, and so on: the frame upside down.
//   Deg270: top-left at the device's top-right, top-right at its
//           bottom-right, bottom-left at its top-left, bottom-right at its
//           bottom-left.
// The device is 272 columns by 480 rows for Deg90 and Deg270.
enum class Rotation { Deg0, Deg90, Deg180, Deg270 };

// "0", "90", "180" or "270", written exactly so; anything else is no rotation.
std::optional<Rotation> ParseRotation(std::string_view text);
// The same text for `rotation`.
const char* RotationText(Rotation rotation);

// Columns and rows the turned frame takes on the device.
struct TurnedSize {
  unsigned width = 0;
  unsigned height = 0;
};
TurnedSize TurnedFrameSize(Rotation rotation);
// "480x272": columns, then rows.
std::string SizeText(TurnedSize size);

// Reading the frame for the device: the device's row r, column c shows the
// frame pixel at byte first + r * next_row + c * next_column of the frame.
struct FrameWalk {
  std::ptrdiff_t first = 0;
  std::ptrdiff_t next_row = 0;
  std::ptrdiff_t next_column = 0;
};
FrameWalk TurnedFrameWalk(Rotation rotation);
