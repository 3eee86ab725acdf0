/*
 * Maps a mounting angle to its text, its turned size and a byte walk over the frame, without
 * touching pixels or keeping state. One table serves both parsing and printing, so the two cannot
 * disagree. A caller must take size and walk for the same rotation: the size bounds the loops that
 * the walk steps through, and a mismatched pair would leave the frame.
 */
#include "frame_rotation.h"

#include <algorithm>
#include <iterator>

#include "frame_layout.h"

namespace {

// Signed, because turned walks step backwards through the frame by negating these strides.
constexpr auto kPixel = static_cast<std::ptrdiff_t>(kFramePixelBytes);
constexpr auto kRow = static_cast<std::ptrdiff_t>(kFrameRowBytes);
constexpr int kLastColumn = kFrameWidth - 1;
constexpr int kLastRow = kFrameHeight - 1;

std::ptrdiff_t At(int x, int y) { return static_cast<std::ptrdiff_t>(FramePixelOffset(x, y)); }

// Each rotation as a display entry's rotate= writes it.
struct RotationName {
  Rotation rotation;
  const char* text;
};
constexpr RotationName kRotationNames[] = {{Rotation::Deg0, "0"},
                                           {Rotation::Deg90, "90"},
                                           {Rotation::Deg180, "180"},
                                           {Rotation::Deg270, "270"}};

}  // namespace

std::optional<Rotation> ParseRotation(std::string_view text) {
  const auto* const found =
      std::find_if(std::begin(kRotationNames), std::end(kRotationNames),
                   [text](const RotationName& name) { return text == name.text; });
  return found != std::end(kRotationNames) ? std::optional<Rotation>(found->rotation)
                                           : std::nullopt;
}

const char* RotationText(Rotation rotation) {
  const auto* const found =
      std::find_if(std::begin(kRotationNames), std::end(kRotationNames),
                   [rotation](const RotationName& name) { return rotation == name.rotation; });
  // A value outside the enum reads as unturned, so the result is never null.
  return found != std::end(kRotationNames) ? found->text : "0";
}

TurnedSize TurnedFrameSize(Rotation rotation) {
  const bool upright = rotation == Rotation::Deg0 || rotation == Rotation::Deg180;
  const auto width = static_cast<unsigned>(kFrameWidth);
  const auto height = static_cast<unsigned>(kFrameHeight);
  return upright ? TurnedSize{width, height} : TurnedSize{height, width};
}

std::string SizeText(TurnedSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The device's top row shows, left to right: for Deg90 the frame's right
// column top down, for Deg180 its bottom row right to left, for Deg270 its
// left column bottom up.
FrameWalk TurnedFrameWalk(Rotation rotation) {
  switch (rotation) {
    case Rotation::Deg90:
      // Device row 479, column 271 reads At(479, 0) - 479 * kPixel + 271 * kRow, which is frame
      // pixel (0, 271), the bottom-left corner.
      return {At(kLastColumn, 0), -kPixel, kRow};
    case Rotation::Deg180:
      return {At(kLastColumn, kLastRow), -kRow, -kPixel};
    case Rotation::Deg270:
      return {At(0, kLastRow), kPixel, -kRow};
    // Leaves the switch to share the unturned walk with values outside the enum.
    case Rotation::Deg0:
      break;
  }
  return {0, kRow, kPixel};
}
