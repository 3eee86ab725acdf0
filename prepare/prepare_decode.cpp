#include "prepare_decode.h"

#include <cstdio>

PrepareDecode DecodePrepared(const char* path, const FitRequest& request, std::uint8_t* prepared) {
  FreeImageCalls fi;
  if (!LoadFreeImageCalls(fi)) {
    return PrepareDecode::DecoderNotStarted;
  }
  std::FILE* picture = std::fopen(path, "rb");
  if (picture == nullptr) {
    return PrepareDecode::NotLoadable;
  }
  const FitOutcome outcome = FitPicture(fi, picture, path, request, prepared);
  std::fclose(picture);
  switch (outcome) {
    case FitOutcome::Fitted:
      return PrepareDecode::Fitted;
    case FitOutcome::NotFitted:
      return PrepareDecode::NotFitted;
    case FitOutcome::NotLoadable:
      break;
  }
  return PrepareDecode::NotLoadable;
}
