/*
 * Runs the fit as a job in the confined decoder and brings the result back. The request is written
 * out as bytes, the job is started with its limits, and PrepareFrame yields the outcome, which is
 * translated to PrepareDecode. The shared block is released on every path once StartDecoderJob has
 * been called.
 */
#include "prepare_decode.h"

#include <cstring>

#include "confined_decode.h"

namespace {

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
  // Also the answer for an outcome the switch does not list.
  return PrepareDecode::NotLoadable;
}

}  // namespace

PrepareDecode DecodePrepared(const char* path, const FitRequest& request, std::uint8_t* prepared) {
  std::uint8_t request_bytes[kRequestBytes];
  WriteFitRequest(request, request_bytes);
  DecoderJob job;
  job.task = FitRequestedPicture;
  job.built_in = BuiltInTask::FitRequestedPicture;
  job.block_bytes = kPreparedBlockBytes;
  job.request = request_bytes;
  job.request_bytes = kRequestBytes;
  job.limits = DecoderLimits{kPrepareMemoryBytes, kPrepareCpuSeconds, kPrepareDeadlineMilliseconds};
  job.threads = true;
  job.moves_memory = true;
  PreparedFrame decode;
  const DecodeStart start = StartDecoderJob(path, job, decode);
  if (start != DecodeStart::Started) {
    ReleaseFrame(decode);
    return start == DecodeStart::FrameNotAllocated ? PrepareDecode::BlockNotAllocated
                                                   : PrepareDecode::DecoderNotStarted;
  }
  const PrepareDecode outcome = OutcomeOf(PrepareFrame(decode));
  // `prepared` is written only for Fitted, and before ReleaseFrame, since the pixels lie in the
  // decoder's block until then.
  if (outcome == PrepareDecode::Fitted) {
    std::memcpy(prepared, decode.frame, kPreparedBytes);
  }
  ReleaseFrame(decode);
  return outcome;
}
