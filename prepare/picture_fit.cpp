/*
 * Carries a picture from an open stream to the prepared block. FitPicture tries LoadPhoto first
 * and turns to FreeImage only for other contents; there the header is read before the pixels, so
 * that a size can be refused and a JPEG reduction chosen early. Both paths meet in FitLoaded,
 * which makes the bitmap opaque, fits it, adds the background, turns it for the panel and copies
 * it out. One Bitmap holder goes through these steps, its content replaced along the way, and a
 * null in it marks a failed step.
 */
#include "picture_fit.h"

#include <algorithm>

#include "container_orientation.h"
#include "frame_decode.h"
#include "orientation.h"
#include "photo_decode.h"
#include "picture_reader.h"
#include "prepared_block.h"

namespace {

constexpr int kLoadDefault = 0;
// The JPEG loader takes a wanted size in the load flags' high bits and
// decodes at 1/2, 1/4 or 1/8 where the larger side still reaches it.
constexpr int kJpegSizeShift = 16;
constexpr int kJpegLoad = JPEG_ACCURATE;
constexpr double kClockwiseQuarter = -90;  // FreeImage turns anticlockwise

// Owns one bitmap for the length of a scope.
struct Bitmap {
  const FreeImageCalls& fi;
  FIBITMAP* bitmap;
  Bitmap(const FreeImageCalls& calls, FIBITMAP* owned) : fi(calls), bitmap(owned) {}
  ~Bitmap() { fi.Unload(bitmap); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  // The argument is made before the call, so the old bitmap still exists while its successor is
  // built from it. `other` must be a different bitmap: the one already held would be unloaded and
  // then kept.
  void Replace(FIBITMAP* other) {
    fi.Unload(bitmap);
    bitmap = other;
  }
};

PixelSize SizeOf(const FreeImageCalls& fi, FIBITMAP* bitmap) {
  return PixelSize{static_cast<int>(fi.GetWidth(bitmap)), static_cast<int>(fi.GetHeight(bitmap))};
}

PixelSize Swapped(PixelSize size) { return PixelSize{size.height, size.width}; }

// What the header tells without decoding, where the format can tell it.
struct HeaderFacts {
  bool known = false;
  PixelSize stored;
  Orientation orientation = Orientation::TopLeft;
};

// `known` stays false when the format cannot load without pixels or the header load fails; the
// picture is then still loaded in full and its size checked afterwards.
HeaderFacts ReadHeader(const FreeImageCalls& fi, FREE_IMAGE_FORMAT format, PictureReader& reader) {
  HeaderFacts facts;
  if (!fi.FIFSupportsNoPixels(format)) {
    return facts;
  }
  Bitmap header(fi, LoadPicture(fi, format, reader, FIF_LOAD_NOPIXELS));
  if (header.bitmap != nullptr) {
    facts.known = true;
    facts.stored = SizeOf(fi, header.bitmap);
    facts.orientation = ReadOrientation(fi, header.bitmap);
  }
  return facts;
}

bool TooLarge(PixelSize size) {
  // Widened before multiplying: 65536 x 65536 is 4294967296, too much for an int.
  return static_cast<unsigned long long>(size.width) *
             static_cast<unsigned long long>(size.height) >
         kMostPixels;
}

// A JPEG is decoded at the smallest size that still only needs shrinking.
int LoadFlags(FREE_IMAGE_FORMAT format, const HeaderFacts& header, const FitRequest& request) {
  if (format != FIF_JPEG) {
    return kLoadDefault;
  }
  if (!header.known) {
    return kJpegLoad;
  }
  const bool turned = SwapsSides(header.orientation);
  // The fit is reckoned on the upright picture, so a stored 4000 x 3000 with swapped sides is
  // passed as 3000 x 4000.
  const int reduction =
      LargestReduction(request.fit, turned ? Swapped(header.stored) : header.stored, turned,
                       FitTarget(request.rotate));
  if (reduction == 1) {
    return kJpegLoad;
  }
  // For 4001 x 3000 and a reduction of 4, `wanted` is 1000; rounding down keeps it within reach of
  // a quarter of the side. The shift leaves the low 16 bits to the ordinary flags.
  const int wanted = std::max(header.stored.width, header.stored.height) / reduction;
  return kJpegLoad | wanted << kJpegSizeShift;
}

// Replaces the loaded bitmap with a 24-bit one, composed on the background
// where it has transparency; a 24-bit bitmap stays as it is. False when
// FreeImage could not.
bool MakeOpaque(const FreeImageCalls& fi, Bitmap& picture, const Background& background) {
  if (fi.GetImageType(picture.bitmap) != FIT_BITMAP) {
    picture.Replace(ToStandardBitmap(fi, picture.bitmap));
    if (picture.bitmap == nullptr) {
      return false;
    }
  }
  if (!fi.IsTransparent(picture.bitmap)) {
    if (fi.GetBPP(picture.bitmap) != 24) {
      picture.Replace(fi.ConvertTo24Bits(picture.bitmap));
    }
    return picture.bitmap != nullptr;
  }
  // Transparency may sit in a palette; at 32 bits it becomes an alpha value for each pixel, which
  // Composite can blend.
  if (fi.GetBPP(picture.bitmap) != 32) {
    picture.Replace(fi.ConvertTo32Bits(picture.bitmap));
    if (picture.bitmap == nullptr) {
      return false;
    }
  }
  RGBQUAD colour{background.blue, background.green, background.red, 0};
  // FALSE makes Composite use the colour given here, not a background named by the picture's file.
  picture.Replace(fi.Composite(picture.bitmap, FALSE, &colour, nullptr));
  return picture.bitmap != nullptr;
}

// The stored pixels the plan keeps, resampled to the plan's size (turned
// back to the stored sides), then turned upright. Null on failure.
FIBITMAP* Resampled(const FreeImageCalls& fi, FIBITMAP* opaque, Orientation orientation,
                    const FitPlan& plan) {
  const PixelSize stored = SizeOf(fi, opaque);
  // The plan speaks of the upright picture, but `opaque` still lies as stored, so both rectangle
  // and size are mapped back. With swapped sides, a planned 363 x 272 is resampled as 272 x 363
  // and becomes 363 x 272 when turned.
  const PixelRect rect = StoredRect(orientation, plan.source, stored);
  const PixelSize scaled = SwapsSides(orientation) ? Swapped(plan.scaled) : plan.scaled;
  Bitmap resampled(fi, fi.RescaleRect(opaque, scaled.width, scaled.height, rect.left, rect.top,
                                      rect.left + rect.width, rect.top + rect.height,
                                      kResampleFilter, FI_RESCALE_OMIT_METADATA));
  if (resampled.bitmap == nullptr || !TurnUpright(fi, resampled.bitmap, orientation)) {
    return nullptr;
  }
  // Clearing the holder passes ownership to the caller; otherwise its destructor would unload the
  // bitmap being returned.
  FIBITMAP* done = resampled.bitmap;
  resampled.bitmap = nullptr;
  return done;
}

bool Unchanged(const FitPlan& plan, PixelSize upright) {
  return plan.source.width == upright.width && plan.source.height == upright.height &&
         plan.scaled.width == upright.width && plan.scaled.height == upright.height;
}

// The fitted picture with the background around it: the target's size.
FIBITMAP* OnCanvas(const FreeImageCalls& fi, FIBITMAP* fitted, const FitPlan& plan,
                   PixelSize target, const Background& background) {
  RGBQUAD colour{background.blue, background.green, background.red, 0};
  // Right and bottom take what the offset leaves, so the sum is exactly the target even for an odd
  // remainder: 480 wide with 363 scaled and an offset of 58 leaves 59. The result must be a new
  // bitmap, as FitOpaque then unloads `fitted`.
  return fi.EnlargeCanvas(fitted, plan.offset.width, plan.offset.height,
                          target.width - plan.scaled.width - plan.offset.width,
                          target.height - plan.scaled.height - plan.offset.height, &colour,
                          FI_COLOR_IS_RGB_COLOR);
}

double ClockwiseAngle(Rotation rotate) {
  switch (rotate) {
    case Rotation::Deg90:
      return kClockwiseQuarter;
    case Rotation::Deg180:
      return 2 * kClockwiseQuarter;
    case Rotation::Deg270:
      return 3 * kClockwiseQuarter;
    case Rotation::Deg0:
      break;
  }
  return 0;
}

// FreeImage keeps scanlines bottom row first, blue first on this host.
bool CopyToBlock(const FreeImageCalls& fi, FIBITMAP* frame, std::uint8_t* prepared) {
  // The loops below run on the frame's constants, so size and depth are settled before a byte is
  // written.
  if (fi.GetWidth(frame) != kFrameWidth || fi.GetHeight(frame) != kFrameHeight ||
      fi.GetBPP(frame) != 24 || fi.GetBits(frame) == nullptr) {
    return false;
  }
  const std::uint8_t* bits = fi.GetBits(frame);
  const std::size_t pitch = fi.GetPitch(frame);
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    // Row 0 of the block comes from scanline 271. Scanlines are stepped by FreeImage's pitch,
    // which may include padding, not by width times 3.
    const std::uint8_t* in = bits + (kFrameHeight - 1 - y) * pitch;
    std::uint8_t* out = prepared + y * kPreparedRowBytes;
    for (std::size_t x = 0; x < kFrameWidth; ++x, in += 3, out += kPreparedPixelBytes) {
      out[0] = in[FI_RGBA_RED];
      out[1] = in[FI_RGBA_GREEN];
      out[2] = in[FI_RGBA_BLUE];
      out[3] = kOpaque;
    }
  }
  return true;
}

// From the opaque stored bitmap to the block.
bool FitOpaque(const FreeImageCalls& fi, Bitmap& picture, Orientation orientation,
               const FitRequest& request, std::uint8_t* prepared) {
  const PixelSize stored = SizeOf(fi, picture.bitmap);
  const PixelSize upright = SwapsSides(orientation) ? Swapped(stored) : stored;
  const PixelSize target = FitTarget(request.rotate);
  const FitPlan plan = PlanFit(request.fit, upright, target);
  if (Unchanged(plan, upright)) {
    if (!TurnUpright(fi, picture.bitmap, orientation)) {
      return false;
    }
  } else {
    picture.Replace(Resampled(fi, picture.bitmap, orientation, plan));
  }
  if (picture.bitmap == nullptr) {
    return false;
  }
  picture.Replace(OnCanvas(fi, picture.bitmap, plan, target, request.background));
  // The canvas is 272 x 480 for Deg90 and Deg270, and only this turn gives it the 480 x 272 that
  // CopyToBlock insists on. It comes last so that the bars turn with the picture.
  if (picture.bitmap != nullptr && request.rotate != Rotation::Deg0) {
    picture.Replace(fi.Rotate(picture.bitmap, ClockwiseAngle(request.rotate), nullptr));
  }
  return picture.bitmap != nullptr && CopyToBlock(fi, picture.bitmap, prepared);
}

// The loaded picture, stored as `orientation` says, to the block.
FitOutcome FitLoaded(const FreeImageCalls& fi, Bitmap& loaded, Orientation orientation,
                     const FitRequest& request, std::uint8_t* prepared) {
  const bool fitted = MakeOpaque(fi, loaded, request.background) &&
                      FitOpaque(fi, loaded, orientation, request, prepared);
  return fitted ? FitOutcome::Fitted : FitOutcome::NotFitted;
}

// FreeImage's EXIF orientation (a JPEG's), else the container's own.
Orientation OrientationOf(const FreeImageCalls& fi, FREE_IMAGE_FORMAT format, FIBITMAP* bitmap,
                          std::FILE* picture) {
  // TopLeft counts as nothing found, so the container is asked in that case too.
  const Orientation tagged = ReadOrientation(fi, bitmap);
  return tagged != Orientation::TopLeft ? tagged : ContainerOrientation(format, picture);
}

}  // namespace

PixelSize FitTarget(Rotation rotate) {
  const bool standing = rotate == Rotation::Deg90 || rotate == Rotation::Deg270;
  return standing ? PixelSize{kFrameHeight, kFrameWidth} : PixelSize{kFrameWidth, kFrameHeight};
}

FitOutcome FitPicture(const FreeImageCalls& fi, std::FILE* picture, const char* name,
                      const FitRequest& request, std::uint8_t* prepared) {
  FIBITMAP* photo = nullptr;
  switch (LoadPhoto(fi, picture, kMostPixels, photo)) {
    case PhotoLoad::Loaded: {
      // The holder takes over `photo`. Its pixels are already upright, hence TopLeft: passing a
      // stored orientation here would turn them twice.
      Bitmap upright(fi, photo);
      return FitLoaded(fi, upright, Orientation::TopLeft, request, prepared);
    }
    case PhotoLoad::NotLoadable:
      return FitOutcome::NotLoadable;
    case PhotoLoad::TooLarge:
      return FitOutcome::TooLarge;
    case PhotoLoad::NotAPhoto:
      break;
  }
  PictureReader reader = ReaderOf(picture);
  const FREE_IMAGE_FORMAT format = FindReadableFormat(fi, reader, name);
  if (format == FIF_UNKNOWN) {
    return FitOutcome::NotLoadable;
  }
  const HeaderFacts header = ReadHeader(fi, format, reader);
  if (header.known && TooLarge(header.stored)) {
    return FitOutcome::TooLarge;
  }
  const int flags = LoadFlags(format, header, request);
  Bitmap loaded(fi, LoadPicture(fi, format, reader, flags));
  if (loaded.bitmap == nullptr || fi.GetWidth(loaded.bitmap) == 0 ||
      fi.GetHeight(loaded.bitmap) == 0) {
    return FitOutcome::NotLoadable;
  }
  // Catches pictures whose header could not tell the size. A JPEG loaded at a reduction has
  // already had its full size checked above.
  if (TooLarge(SizeOf(fi, loaded.bitmap))) {
    return FitOutcome::TooLarge;
  }
  const Orientation orientation = OrientationOf(fi, format, loaded.bitmap, picture);
  return FitLoaded(fi, loaded, orientation, request, prepared);
}
