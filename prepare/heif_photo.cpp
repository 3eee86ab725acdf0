// HEIF through libheif, which applies the image's own transforms (irot,
// imir, clean aperture) as it decodes.
#include <libheif/heif.h>

#include <cstdint>
#include <memory>

#include "photo_bitmap.h"
#include "photo_codecs.h"

namespace {

// libheif reads the file through these, from the one stream.
struct HeifStream {
  // cppcheck sees no use through libheif's untyped pointer.
  // cppcheck-suppress unusedStructMember
  std::FILE* file;
  std::int64_t size;
};

std::int64_t Position(void* stream) { return std::ftell(static_cast<HeifStream*>(stream)->file); }

int Read(void* data, std::size_t size, void* stream) {
  return std::fread(data, 1, size, static_cast<HeifStream*>(stream)->file) == size ? 0 : -1;
}

int Seek(std::int64_t position, void* stream) {
  return std::fseek(static_cast<HeifStream*>(stream)->file, static_cast<long>(position), SEEK_SET);
}

heif_reader_grow_status WaitForSize(std::int64_t target, void* stream) {
  return target <= static_cast<HeifStream*>(stream)->size ? heif_reader_grow_status_size_reached
                                                          : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader kReader = {1, Position, Read, Seek, WaitForSize};

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

bool Failed(const heif_error& error) { return error.code != heif_error_Ok; }

// The primary image decoded to 8-bit interleaved RGB(A), transforms
// applied; higher bit depths are reduced to 8 bits by libheif.
std::unique_ptr<heif_image, ImageRelease> Decoded(heif_image_handle* handle, bool alpha) {
  std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (options == nullptr) {
    return nullptr;
  }
  options->convert_hdr_to_8bit = 1;
  heif_image* image = nullptr;
  const heif_error error = heif_decode_image(
      handle, &image, heif_colorspace_RGB,
      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  std::unique_ptr<heif_image, ImageRelease> owned(image);
  return Failed(error) ? nullptr : std::move(owned);
}

bool CopyImage(const FreeImageCalls& fi, heif_image* image, bool alpha, OwnedPhoto& photo) {
  PhotoSize size;
  size.width = heif_image_get_width(image, heif_channel_interleaved);
  size.height = heif_image_get_height(image, heif_channel_interleaved);
  size.alpha = alpha;
  int stride = 0;
  const std::uint8_t* rows =
      heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (rows == nullptr || size.width <= 0 || size.height <= 0 ||
      heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) != 8) {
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

bool IsHeif(const std::uint8_t* head, std::size_t got) {
  const heif_filetype_result heif = heif_check_filetype(head, static_cast<int>(got));
  return heif == heif_filetype_yes_supported || heif == heif_filetype_yes_unsupported;
}

PhotoLoad LoadHeif(const FreeImageCalls& fi, std::FILE* picture, unsigned long long most_pixels,
                   FIBITMAP*& bitmap) {
  HeifStream stream{picture, 0};
  if (std::fseek(picture, 0, SEEK_END) != 0 || (stream.size = std::ftell(picture)) < 0) {
    return PhotoLoad::NotLoadable;
  }
  std::rewind(picture);
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (context == nullptr) {
    return PhotoLoad::NotLoadable;
  }
  heif_context_set_max_decoding_threads(context.get(), kPhotoThreads);
  heif_image_handle* primary = nullptr;
  if (Failed(heif_context_read_from_reader(context.get(), &kReader, &stream, nullptr)) ||
      Failed(heif_context_get_primary_image_handle(context.get(), &primary))) {
    return PhotoLoad::NotLoadable;
  }
  std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
  if (MorePixelsThan(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary),
                     most_pixels)) {
    return PhotoLoad::TooLarge;
  }
  const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
  const std::unique_ptr<heif_image, ImageRelease> image = Decoded(primary, alpha);
  OwnedPhoto photo(fi);
  if (image == nullptr || !CopyImage(fi, image.get(), alpha, photo)) {
    return PhotoLoad::NotLoadable;
  }
  bitmap = photo.Release();
  return PhotoLoad::Loaded;
}
