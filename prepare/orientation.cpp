/*
 * Maps between a picture as stored and as seen, in two ways that must agree. StoredRect finds the
 * stored pixels behind an upright rectangle through StoredPoint's formulas, while TurnUpright
 * moves the pixels themselves with FreeImage's turns and flips. ReadOrientation supplies the value
 * both work from and falls back to TopLeft, which changes nothing.
 */
#include "orientation.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr const char* kOrientationKey = "Orientation";
constexpr unsigned kFirstTag = 1;
constexpr unsigned kLastTag = 8;
// FreeImage turns anticlockwise for positive angles.
constexpr double kQuarterClockwise = -90;
constexpr double kQuarterAnticlockwise = 90;
constexpr double kHalfTurn = 180;

struct Point {
  int x;
  int y;
};

// The stored pixel that shows at upright (u, v), the stored picture
// measuring `stored`: EXIF's definition of each value.
Point StoredPoint(Orientation orientation, Point upright, PixelSize stored) {
  const int w = stored.width;
  const int h = stored.height;
  const int u = upright.x;
  const int v = upright.y;
  switch (orientation) {
    case Orientation::TopLeft:
      return {u, v};
    case Orientation::TopRight:
      return {w - 1 - u, v};
    case Orientation::BottomRight:
      return {w - 1 - u, h - 1 - v};
    case Orientation::BottomLeft:
      return {u, h - 1 - v};
    case Orientation::LeftTop:
      return {v, u};
    case Orientation::RightTop:
      return {v, h - 1 - u};
    case Orientation::RightBottom:
      return {w - 1 - v, h - 1 - u};
    case Orientation::LeftBottom:
      return {w - 1 - v, u};
  }
  return {u, v};
}

// A quarter or half turn, replacing the bitmap.
bool Turn(const FreeImageCalls& fi, FIBITMAP*& bitmap, double angle) {
  // The old bitmap is unloaded only once the copy exists, so after a failure the caller still
  // holds a valid one.
  FIBITMAP* turned = fi.Rotate(bitmap, angle, nullptr);
  if (turned == nullptr) {
    return false;
  }
  fi.Unload(bitmap);
  bitmap = turned;
  return true;
}

}  // namespace

Orientation OrientationOfTag(unsigned value) {
  if (value < kFirstTag || value > kLastTag) {
    return Orientation::TopLeft;
  }
  return static_cast<Orientation>(value);
}

bool SwapsSides(Orientation orientation) {
  // Relies on the enumerators' numbers: 5 to 8 are the ones that exchange rows and columns.
  return static_cast<int>(orientation) >= static_cast<int>(Orientation::LeftTop);
}

// Maps two opposite corners and takes the smaller and larger coordinates, because a turn or mirror
// can swap which corner comes first. For RightTop in a stored 400 x 300, the upright rectangle at
// (10, 20) of 100 x 50 has corners (10, 20) and (109, 69); they map to (20, 289) and (69, 190),
// giving left 20, top 190, width 50, height 100.
PixelRect StoredRect(Orientation orientation, PixelRect upright, PixelSize stored) {
  const Point a = StoredPoint(orientation, {upright.left, upright.top}, stored);
  const Point b = StoredPoint(
      orientation, {upright.left + upright.width - 1, upright.top + upright.height - 1}, stored);
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  return PixelRect{left, top, std::max(a.x, b.x) - left + 1, std::max(a.y, b.y) - top + 1};
}

Orientation ReadOrientation(const FreeImageCalls& fi, FIBITMAP* bitmap) {
  FITAG* tag = nullptr;
  // The type and count are checked because the value is read below as one 16-bit number.
  if (!fi.GetMetadata(FIMD_EXIF_MAIN, bitmap, kOrientationKey, &tag) || tag == nullptr ||
      fi.GetTagType(tag) != FIDT_SHORT || fi.GetTagCount(tag) < 1) {
    return Orientation::TopLeft;
  }
  const void* value = fi.GetTagValue(tag);
  if (value == nullptr) {
    return Orientation::TopLeft;
  }
  return OrientationOfTag(*static_cast<const std::uint16_t*>(value));
}

bool TurnUpright(const FreeImageCalls& fi, FIBITMAP*& bitmap, Orientation orientation) {
  switch (orientation) {
    case Orientation::TopLeft:
      return true;
    case Orientation::TopRight:
      return fi.FlipHorizontal(bitmap) != FALSE;
    case Orientation::BottomRight:
      return Turn(fi, bitmap, kHalfTurn);
    case Orientation::BottomLeft:
      return fi.FlipVertical(bitmap) != FALSE;
    case Orientation::LeftTop:
      // The turn puts stored (w-1-v, u) at (u, v), and the flip replaces v by w-1-v, which leaves
      // (v, u), as StoredPoint has it. If the flip fails, `bitmap` is already the turned copy.
      return Turn(fi, bitmap, kQuarterAnticlockwise) && fi.FlipVertical(bitmap) != FALSE;
    case Orientation::RightTop:
      return Turn(fi, bitmap, kQuarterClockwise);
    case Orientation::RightBottom:
      return Turn(fi, bitmap, kQuarterClockwise) && fi.FlipVertical(bitmap) != FALSE;
    case Orientation::LeftBottom:
      return Turn(fi, bitmap, kQuarterAnticlockwise);
  }
  return true;
}
