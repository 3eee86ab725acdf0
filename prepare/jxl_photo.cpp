// JPEG XL through libjxl, which turns the picture upright by its own
// orientation field as it decodes; the rows go straight into the bitmap.
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "photo_bitmap.h"
#include "photo_codecs.h"

namespace {

// The file is handed to the decoder this much at a time.
constexpr std::size_t kInputBytes = std::size_t{64} * 1024;
constexpr int kEvents = JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE;

// The bitmap the decoder's rows go into, once its size is known.
struct JxlTarget {
  const FreeImageCalls& fi;
  OwnedPhoto photo;
  PhotoSize size;
  explicit JxlTarget(const FreeImageCalls& calls) : fi(calls), photo(calls) {}
};

// Called from the decoder's threads, each with rows of its own.
void PutRun(void* target, std::size_t x, std::size_t y, std::size_t count, const void* pixels) {
  JxlTarget& into = *static_cast<JxlTarget*>(target);
  PutPhotoPixels(into.fi, into.photo.bitmap, into.size, static_cast<int>(x), static_cast<int>(y),
                 count, static_cast<const std::uint8_t*>(pixels));
}

// What the decoder reads from: the stream, a buffer at a time.
struct JxlInput {
  std::FILE* file;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kInputBytes);
  std::size_t filled = 0;
  bool closed = false;
};

// Hands the decoder what it has not taken yet followed by the stream's next
// bytes, and closes its input at the end of the file. False where nothing
// more can come.
bool Refill(JxlDecoder* decoder, JxlInput& input) {
  if (input.closed) {
    return false;
  }
  const std::size_t kept = input.filled == 0 ? 0 : JxlDecoderReleaseInput(decoder);
  std::memmove(input.bytes.data(), input.bytes.data() + (input.filled - kept), kept);
  if (kept == input.bytes.size()) {
    input.bytes.resize(input.bytes.size() * 2);
  }
  const std::size_t got =
      std::fread(input.bytes.data() + kept, 1, input.bytes.size() - kept, input.file);
  input.filled = kept + got;
  if (JxlDecoderSetInput(decoder, input.bytes.data(), input.filled) != JXL_DEC_SUCCESS) {
    return false;
  }
  if (got == 0) {
    JxlDecoderCloseInput(decoder);
    input.closed = true;
  }
  return true;
}

// The upright size and the bitmap for it, once the header is read.
PhotoLoad StartBitmap(JxlDecoder* decoder, unsigned long long most_pixels, JxlTarget& target) {
  JxlBasicInfo info;
  if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS) {
    return PhotoLoad::NotLoadable;
  }
  if (MorePixelsThan(info.xsize, info.ysize, most_pixels)) {
    return PhotoLoad::TooLarge;
  }
  const bool transposed = info.orientation >= JXL_ORIENT_TRANSPOSE;
  target.size.width = static_cast<int>(transposed ? info.ysize : info.xsize);
  target.size.height = static_cast<int>(transposed ? info.xsize : info.ysize);
  target.size.alpha = info.alpha_bits > 0;
  target.photo.bitmap = AllocatePhoto(target.fi, target.size);
  return target.photo.bitmap != nullptr ? PhotoLoad::Loaded : PhotoLoad::NotLoadable;
}

bool SetOutput(JxlDecoder* decoder, JxlTarget& target) {
  const JxlPixelFormat format = {target.size.alpha ? 4U : 3U, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  return JxlDecoderSetImageOutCallback(decoder, &format, PutRun, &target) == JXL_DEC_SUCCESS;
}

// The decoder's events up to the first frame's last row.
PhotoLoad Decode(JxlDecoder* decoder, JxlInput& input, unsigned long long most_pixels,
                 JxlTarget& target) {
  for (;;) {
    switch (JxlDecoderProcessInput(decoder)) {
      case JXL_DEC_NEED_MORE_INPUT:
        if (!Refill(decoder, input)) {
          return PhotoLoad::NotLoadable;
        }
        break;
      case JXL_DEC_BASIC_INFO: {
        const PhotoLoad started = StartBitmap(decoder, most_pixels, target);
        if (started != PhotoLoad::Loaded) {
          return started;
        }
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        if (target.photo.bitmap == nullptr || !SetOutput(decoder, target)) {
          return PhotoLoad::NotLoadable;
        }
        break;
      case JXL_DEC_FULL_IMAGE:
        return target.photo.bitmap != nullptr ? PhotoLoad::Loaded : PhotoLoad::NotLoadable;
      default:
        return PhotoLoad::NotLoadable;
    }
  }
}

}  // namespace

bool IsJxlPhoto(const std::uint8_t* head, std::size_t bytes) {
  const JxlSignature signature = JxlSignatureCheck(head, bytes);
  return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

PhotoLoad LoadJxl(const FreeImageCalls& fi, std::FILE* picture, unsigned long long most_pixels,
                  FIBITMAP*& bitmap) {
  const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  const JxlThreadParallelRunnerPtr runner =
      JxlThreadParallelRunnerMake(nullptr, static_cast<std::size_t>(kPhotoThreads));
  if (decoder == nullptr || runner == nullptr ||
      JxlDecoderSubscribeEvents(decoder.get(), kEvents) != JXL_DEC_SUCCESS ||
      JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) !=
          JXL_DEC_SUCCESS) {
    return PhotoLoad::NotLoadable;
  }
  std::rewind(picture);
  JxlInput input{picture};
  JxlTarget target(fi);
  const PhotoLoad loaded = Decode(decoder.get(), input, most_pixels, target);
  if (loaded == PhotoLoad::Loaded) {
    bitmap = target.photo.Release();
  }
  return loaded;
}
