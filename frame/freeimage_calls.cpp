/*
 * Fills the decoder's table of FreeImage functions by looking each one up by name in the library
 * opened at run time. The opened library's handle passes through one chain of lookups, each
 * storing its result straight in the caller's table, and the chain ends by quieting the codecs.
 * The first failure stops everything after it, so the table is fit for use only after a true
 * result.
 */
#include "freeimage_calls.h"

#include "freeimage_library.h"

namespace {

// `Pointer` is deduced from the member passed in, so the untyped address takes that member's exact
// signature. The compiler cannot check that `name` belongs to the same function: a mismatched pair
// would compile and then call through the wrong type.
template <typename Pointer>
bool Resolve(void* library, const char* name, Pointer& function) {
  void* symbol = FindFreeImageFunction(library, name);
  // Stored even when null, so a failed lookup overwrites whatever the member held.
  function = reinterpret_cast<Pointer>(symbol);
  return symbol != nullptr;
}

}  // namespace

bool LoadFreeImageCalls(FreeImageCalls& calls) {
  void* library = OpenFreeImageLibrary();
  // Returns before any lookup, leaving `calls` exactly as the caller passed it.
  if (library == nullptr) {
    return false;
  }
  // A new member needs its own line here, or it stays null although the load succeeds. If
  // FreeImage_GetBPP were missing, for example, GetBPP would become null, GetPitch and all later
  // members would stay untouched, and the codecs would not be quieted.
  return Resolve(library, "FreeImage_GetFileTypeFromHandle", calls.GetFileTypeFromHandle) &&
         Resolve(library, "FreeImage_GetFIFFromFilename", calls.GetFIFFromFilename) &&
         Resolve(library, "FreeImage_FIFSupportsReading", calls.FIFSupportsReading) &&
         Resolve(library, "FreeImage_FIFSupportsNoPixels", calls.FIFSupportsNoPixels) &&
         Resolve(library, "FreeImage_LoadFromHandle", calls.LoadFromHandle) &&
         Resolve(library, "FreeImage_Unload", calls.Unload) &&
         Resolve(library, "FreeImage_GetImageType", calls.GetImageType) &&
         Resolve(library, "FreeImage_GetWidth", calls.GetWidth) &&
         Resolve(library, "FreeImage_GetHeight", calls.GetHeight) &&
         Resolve(library, "FreeImage_GetBPP", calls.GetBPP) &&
         Resolve(library, "FreeImage_GetPitch", calls.GetPitch) &&
         Resolve(library, "FreeImage_GetBits", calls.GetBits) &&
         Resolve(library, "FreeImage_GetPalette", calls.GetPalette) &&
         Resolve(library, "FreeImage_GetColorsUsed", calls.GetColorsUsed) &&
         Resolve(library, "FreeImage_ConvertTo8Bits", calls.ConvertTo8Bits) &&
         Resolve(library, "FreeImage_ConvertTo16Bits565", calls.ConvertTo16Bits565) &&
         Resolve(library, "FreeImage_ConvertTo24Bits", calls.ConvertTo24Bits) &&
         Resolve(library, "FreeImage_ConvertTo32Bits", calls.ConvertTo32Bits) &&
         Resolve(library, "FreeImage_ConvertToStandardType", calls.ConvertToStandardType) &&
         Resolve(library, "FreeImage_ToneMapping", calls.ToneMapping) &&
         Resolve(library, "FreeImage_GetMetadata", calls.GetMetadata) &&
         Resolve(library, "FreeImage_GetTagType", calls.GetTagType) &&
         Resolve(library, "FreeImage_GetTagCount", calls.GetTagCount) &&
         Resolve(library, "FreeImage_GetTagValue", calls.GetTagValue) &&
         Resolve(library, "FreeImage_IsTransparent", calls.IsTransparent) &&
         Resolve(library, "FreeImage_Composite", calls.Composite) &&
         Resolve(library, "FreeImage_RescaleRect", calls.RescaleRect) &&
         Resolve(library, "FreeImage_Rotate", calls.Rotate) &&
         Resolve(library, "FreeImage_FlipHorizontal", calls.FlipHorizontal) &&
         Resolve(library, "FreeImage_FlipVertical", calls.FlipVertical) &&
         Resolve(library, "FreeImage_EnlargeCanvas", calls.EnlargeCanvas) &&
         Resolve(library, "FreeImage_Allocate", calls.Allocate) &&
         Resolve(library, "FreeImage_GetScanLine", calls.GetScanLine) &&
         QuietFreeImageCodecs(library);
}
