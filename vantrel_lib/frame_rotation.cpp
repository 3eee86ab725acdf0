#include "frame_rotation.h"

#include "frame_layout.h"

namespace {

constexpr auto kPixel = static_cast<std::ptrdiff_t>(kFramePixelBytes);
constexpr auto kRow = static_cast<std::ptrdiff_t>(kFrameRowBytes);
constexpr int kLastColumn = kFrameWidth - 1;
constexpr int kLastRow = kFrameHeight - 1;

std::ptrdiff_t At(int x, int y) { return static_cast<std::ptrdiff_t>(FramePixelOffset(x, y)); }

}  // namespace

std::optional<Rotation> ParseRotation(std::string_view text) {
  if (text == "0") {
    return Rotation::Deg0;
  }
  if (text == "90") {
    return Rotation::Deg90;
  }
  if (text == "180") {
    return Rotation::Deg180;
  }
  if (text == "270") {
    return Rotation::Deg270;
  }
  return std::nullopt;
}

TurnedSize TurnedFrameSize(Rotation rotation) {
  const bool upright = rotation == Rotation::Deg0 || rotation == Rotation::Deg180;
  const auto width = static_cast<unsigned>(kFrameWidth);
  const auto height = static_cast<unsigned>(kFrameHeight);
  return upright ? TurnedSize{width, height} : TurnedSize{height, width};
}

// The device's top row shows, left to right: for Deg90 the frame's right
// column top down, for Deg180 its bottom row right to left, for Deg270 its
// left column bottom up.
FrameWalk TurnedFrameWalk(Rotation rotation) {
  switch (rotation) {
    case Rotation::Deg90:
      return {At(kLastColumn, 0), -kPixel, kRow};
    case Rotation::Deg180:
      return {At(kLastColumn, kLastRow), -kRow, -kPixel};
    case Rotation::Deg270:
      return {At(0, kLastRow), kPixel, -kRow};
    case Rotation::Deg0:
      break;
  }
  return {0, kRow, kPixel};
}
