#include "prepare_decode.h"

#include <cstring>
#include <optional>

#include "confined_decode.h"

namespace {

constexpr int kFitModes = 3;
constexpr int kRotations = 4;

void WriteRequest(const FitRequest& request, std::uint8_t* bytes) {
  bytes[0] = static_cast<std::uint8_t>(request.fit);
  bytes[1] = static_cast<std::uint8_t>(request.rotate);
  bytes[2] = request.background.red;
  bytes[3] = request.background.green;
  bytes[4] = request.background.blue;
}

std::optional<FitRequest> ReadRequest(const std::uint8_t* bytes) {
  if (bytes[0] >= kFitModes || bytes[1] >= kRotations) {
    return std::nullopt;
  }
  FitRequest request;
  request.fit = static_cast<FitMode>(bytes[0]);
  request.rotate = static_cast<Rotation>(bytes[1]);
  request.background = Background{bytes[2], bytes[3], bytes[4]};
  return request;
}

PrepareDecode OutcomeOf(FrameOutcome outcome) {
  switch (outcome) {
    case FrameOutcome::FrameReady:
      return PrepareDecode::Fitted;
    case FrameOutcome::ImageNotConvertible:
      return PrepareDecode::NotFitted;
    case FrameOutcome::ImageWrongSize:
      return PrepareDecode::TooLarge;
    case FrameOutcome::ImageNotLoadable:
      break;
  }
  return PrepareDecode::NotLoadable;
}

}  // namespace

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

PrepareDecode DecodePrepared(const char* path, const FitRequest& request, std::uint8_t* prepared) {
  std::uint8_t request_bytes[kRequestBytes];
  WriteRequest(request, request_bytes);
  DecoderJob job;
  job.task = FitRequestedPicture;
  job.block_bytes = kPreparedBlockBytes;
  job.request = request_bytes;
  job.request_bytes = kRequestBytes;
  job.limits = DecoderLimits{kPrepareMemoryBytes, kPrepareCpuSeconds, kPrepareDeadlineMilliseconds};
  job.threads = true;
  PreparedFrame decode;
  const DecodeStart start = StartDecoderJob(path, job, decode);
  if (start != DecodeStart::Started) {
    ReleaseFrame(decode);
    return start == DecodeStart::FrameNotAllocated ? PrepareDecode::BlockNotAllocated
                                                   : PrepareDecode::DecoderNotStarted;
  }
  const PrepareDecode outcome = OutcomeOf(PrepareFrame(decode));
  if (outcome == PrepareDecode::Fitted) {
    std::memcpy(prepared, decode.frame, kPreparedBytes);
  }
  ReleaseFrame(decode);
  return outcome;
}
