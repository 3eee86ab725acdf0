// HEIF through libheif, which applies the image's own transforms (irot,
// imir, clean aperture) as it decodes.
#include <cstdint>

#include "heif_calls.h"
#include "photo_bitmap.h"
#include "photo_codecs.h"

namespace {

// libheif reads the file through these, from the one stream.
struct HeifStream {
  // cppcheck sees no use through libheif's untyped pointer.
  // cppcheck-suppress unusedStructMember
  std::FILE* file;
  // The whole file's length in bytes, which LoadHeif measures before libheif first reads.
  std::int64_t size;
};

std::int64_t Position(void* stream) { return std::ftell(static_cast<HeifStream*>(stream)->file); }

// A short read counts as a failure, even if some bytes arrived: libheif expects 0 only when all of
// `size` was delivered.
int Read(void* data, std::size_t size, void* stream) {
  return std::fread(data, 1, size, static_cast<HeifStream*>(stream)->file) == size ? 0 : -1;
}

int Seek(std::int64_t position, void* stream) {
  return std::fseek(static_cast<HeifStream*>(stream)->file, static_cast<long>(position), SEEK_SET);
}

// The file is complete from the start, so there is nothing to wait for: with 1000 bytes, a target
// of 1000 is reached and 1001 lies beyond the end.
heif_reader_grow_status WaitForSize(std::int64_t target, void* stream) {
  return target <= static_cast<HeifStream*>(stream)->size ? heif_reader_grow_status_size_reached
                                                          : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader kReader = {1, Position, Read, Seek, WaitForSize};

// What one decode holds, released in the reverse order.
struct HeifDecode {
  const HeifCalls& heif;
  heif_context* context = nullptr;
  heif_image_handle* handle = nullptr;
  heif_decoding_options* options = nullptr;
  heif_image* image = nullptr;
  explicit HeifDecode(const HeifCalls& calls) : heif(calls) {}
  // Each pointer is tested because a decode can stop at any step, leaving the later ones null.
  ~HeifDecode() {
    if (image != nullptr) {
      heif.ImageRelease(image);
    }
    if (options != nullptr) {
      heif.OptionsFree(options);
    }
    if (handle != nullptr) {
      heif.HandleRelease(handle);
    }
    if (context != nullptr) {
      heif.ContextFree(context);
    }
  }
  HeifDecode(const HeifDecode&) = delete;
  HeifDecode& operator=(const HeifDecode&) = delete;
};

bool Failed(const heif_error& error) { return error.code != heif_error_Ok; }

// The primary image decoded to 8-bit interleaved RGB(A), transforms
// applied; higher bit depths are reduced to 8 bits by libheif.
bool Decode(HeifDecode& decode, bool alpha) {
  // Kept in `decode` and not in a local, so that the destructor frees the options on the failing
  // paths too.
  decode.options = decode.heif.OptionsAlloc();
  if (decode.options == nullptr) {
    return false;
  }
  decode.options->convert_hdr_to_8bit = 1;
  return !Failed(decode.heif.DecodeImage(
             decode.handle, &decode.image, heif_colorspace_RGB,
             alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, decode.options)) &&
         decode.image != nullptr;
}

// Copies the decoded image row by row into a new bitmap. `alpha` must be the value given to
// Decode, since it settles whether a pixel is read as three bytes or four.
bool CopyImage(const FreeImageCalls& fi, const HeifDecode& decode, bool alpha, OwnedPhoto& photo) {
  const HeifCalls& heif = decode.heif;
  PhotoSize size;
  size.width = heif.ImageWidth(decode.image, heif_channel_interleaved);
  size.height = heif.ImageHeight(decode.image, heif_channel_interleaved);
  size.alpha = alpha;
  int stride = 0;
  // The stride is the distance between row starts and may exceed the pixels' own bytes: at 100 RGB
  // pixels a row holds 300 bytes, but with a stride of 320 row 2 starts at byte 640.
  const std::uint8_t* rows = heif.PlaneReadonly(decode.image, heif_channel_interleaved, &stride);
  if (rows == nullptr || size.width <= 0 || size.height <= 0 ||
      heif.BitsPerPixelRange(decode.image, heif_channel_interleaved) != 8) {
    return false;
  }
  photo.bitmap = AllocatePhoto(fi, size);
  if (photo.bitmap == nullptr) {
    return false;
  }
  for (int y = 0; y < size.height; ++y) {
    PutPhotoPixels(fi, photo.bitmap, size, 0, y, static_cast<std::size_t>(size.width),
                   rows + static_cast<std::ptrdiff_t>(y) * stride);
  }
  return true;
}

}  // namespace

// A HEIF file that libheif recognises but does not support is claimed as well; LoadHeif then
// reports it if it cannot be decoded.
bool IsHeifPhoto(const std::uint8_t* head, std::size_t bytes) {
  const HeifCalls* heif = TheHeifCalls();
  if (heif == nullptr) {
    return false;
  }
  const heif_filetype_result type = heif->CheckFiletype(head, static_cast<int>(bytes));
  return type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported;
}

PhotoLoad LoadHeif(const FreeImageCalls& fi, std::FILE* picture, unsigned long long most_pixels,
                   FIBITMAP*& bitmap) {
  const HeifCalls* heif = TheHeifCalls();
  HeifStream stream{picture, 0};
  // Moves to the end to learn the size; ftell gives -1 on failure, which the last test catches.
  // The null test comes first because the table is dereferenced further down.
  if (heif == nullptr || std::fseek(picture, 0, SEEK_END) != 0 ||
      (stream.size = std::ftell(picture)) < 0) {
    return PhotoLoad::NotLoadable;
  }
  std::rewind(picture);
  // Declared after `stream`, so it is destroyed first: the context holds a pointer to the stream
  // and must not outlive it.
  HeifDecode decode(*heif);
  decode.context = heif->ContextAlloc();
  if (decode.context == nullptr) {
    return PhotoLoad::NotLoadable;
  }
  heif->SetMaxDecodingThreads(decode.context, kPhotoThreads);
  if (Failed(heif->ReadFromReader(decode.context, &kReader, &stream, nullptr)) ||
      Failed(heif->GetPrimaryImageHandle(decode.context, &decode.handle))) {
    return PhotoLoad::NotLoadable;
  }
  // Tested on the sizes in the header, before Decode, so that an oversized picture is refused
  // without its pixels being decoded.
  if (MorePixelsThan(heif->HandleWidth(decode.handle), heif->HandleHeight(decode.handle),
                     most_pixels)) {
    return PhotoLoad::TooLarge;
  }
  const bool alpha = heif->HandleHasAlpha(decode.handle) != 0;
  OwnedPhoto photo(fi);
  if (!Decode(decode, alpha) || !CopyImage(fi, decode, alpha, photo)) {
    return PhotoLoad::NotLoadable;
  }
  // Hands the bitmap to the caller; on every earlier return `bitmap` is left as it was.
  bitmap = photo.Release();
  return PhotoLoad::Loaded;
}
