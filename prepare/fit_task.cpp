/*
 * Carries a fit request across the shared block as five plain bytes and runs the fit from them.
 * WriteFitRequest and ReadRequest are the two ends of one layout, so a change to a byte's place or
 * meaning must be made in both. FitRequestedPicture copies the request out of the block before the
 * fit starts and turns the fit's result into one of the decoder's outcomes.
 */
#include "fit_task.h"

#include <optional>

#include "container_orientation.h"
#include "photo_codecs.h"

namespace {

constexpr int kFitModes = 3;
constexpr int kRotations = 4;

std::optional<FitRequest> ReadRequest(const std::uint8_t* bytes) {
  // Checked before the casts below, so that a byte without an enumerator is refused: of the fit
  // bytes 0 to 2 pass and 3 does not. kFitModes has to grow with FitMode.
  if (bytes[0] >= kFitModes || bytes[1] >= kRotations) {
    return std::nullopt;
  }
  FitRequest request;
  request.fit = static_cast<FitMode>(bytes[0]);
  request.rotate = static_cast<Rotation>(bytes[1]);
  request.background = Background{bytes[2], bytes[3], bytes[4]};
  return request;
}

}  // namespace

void WriteFitRequest(const FitRequest& request, std::uint8_t* bytes) {
  bytes[0] = static_cast<std::uint8_t>(request.fit);
  bytes[1] = static_cast<std::uint8_t>(request.rotate);
  bytes[2] = request.background.red;
  bytes[3] = request.background.green;
  bytes[4] = request.background.blue;
}

FrameOutcome FitRequestedPicture(const FreeImageCalls& fi, std::FILE* picture, const char* name,
                                 std::uint8_t* block) {
  const std::optional<FitRequest> request = ReadRequest(block + kPreparedBytes);
  if (!request) {
    return FrameOutcome::ImageNotConvertible;
  }
  switch (FitPicture(fi, picture, name, *request, block)) {
    case FitOutcome::Fitted:
      return FrameOutcome::FrameReady;
    case FitOutcome::NotFitted:
      return FrameOutcome::ImageNotConvertible;
    case FitOutcome::TooLarge:
      return FrameOutcome::ImageWrongSize;
    case FitOutcome::NotLoadable:
      break;
  }
  return FrameOutcome::ImageNotLoadable;
}

void LoadFitLibraries() {
  // A failed load is no error here: IsHeifPhoto then answers false, so the result can be dropped.
  static_cast<void>(LoadHeifCalls());
  static_cast<void>(LoadExifCalls());
}
