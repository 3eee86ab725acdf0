// FreeImage's functions as the decoder calls them: resolved at run time from
// the library the system loads (freeimage_library.h), so that only the
// process that decodes maps FreeImage and its dependencies. The header gives
// the types only. The one table serves every system.
#pragma once

#include <FreeImage.h>

// Each member points at the FreeImage function of the same name.
struct FreeImageCalls {
  decltype(&FreeImage_GetFileTypeFromHandle) GetFileTypeFromHandle = nullptr;
  decltype(&FreeImage_GetFIFFromFilename) GetFIFFromFilename = nullptr;
  decltype(&FreeImage_FIFSupportsReading) FIFSupportsReading = nullptr;
  decltype(&FreeImage_FIFSupportsNoPixels) FIFSupportsNoPixels = nullptr;
  decltype(&FreeImage_LoadFromHandle) LoadFromHandle = nullptr;
  decltype(&FreeImage_Unload) Unload = nullptr;
  decltype(&FreeImage_GetImageType) GetImageType = nullptr;
  decltype(&FreeImage_GetWidth) GetWidth = nullptr;
  decltype(&FreeImage_GetHeight) GetHeight = nullptr;
  decltype(&FreeImage_GetBPP) GetBPP = nullptr;
  decltype(&FreeImage_GetPitch) GetPitch = nullptr;
  decltype(&FreeImage_GetBits) GetBits = nullptr;
  decltype(&FreeImage_GetPalette) GetPalette = nullptr;
  decltype(&FreeImage_GetColorsUsed) GetColorsUsed = nullptr;
  decltype(&FreeImage_ConvertTo8Bits) ConvertTo8Bits = nullptr;
  decltype(&FreeImage_ConvertTo16Bits565) ConvertTo16Bits565 = nullptr;
  decltype(&FreeImage_ConvertTo24Bits) ConvertTo24Bits = nullptr;
  decltype(&FreeImage_ConvertTo32Bits) ConvertTo32Bits = nullptr;
  decltype(&FreeImage_ConvertToStandardType) ConvertToStandardType = nullptr;
  decltype(&FreeImage_ToneMapping) ToneMapping = nullptr;
  // What vantrel_prepare needs beyond the tool's decode: orientation,
  // compositing, resampling and the canvas.
  decltype(&FreeImage_GetMetadata) GetMetadata = nullptr;
  decltype(&FreeImage_GetTagType) GetTagType = nullptr;
  decltype(&FreeImage_GetTagCount) GetTagCount = nullptr;
  decltype(&FreeImage_GetTagValue) GetTagValue = nullptr;
  decltype(&FreeImage_IsTransparent) IsTransparent = nullptr;
  decltype(&FreeImage_Composite) Composite = nullptr;
  decltype(&FreeImage_RescaleRect) RescaleRect = nullptr;
  decltype(&FreeImage_Rotate) Rotate = nullptr;
  decltype(&FreeImage_FlipHorizontal) FlipHorizontal = nullptr;
  decltype(&FreeImage_FlipVertical) FlipVertical = nullptr;
  decltype(&FreeImage_EnlargeCanvas) EnlargeCanvas = nullptr;
  // The bitmaps vantrel_prepare fills from the photo formats FreeImage
  // does not read.
  decltype(&FreeImage_Allocate) Allocate = nullptr;
  decltype(&FreeImage_GetScanLine) GetScanLine = nullptr;
};

// Loads FreeImage (kept loaded for the life of the process), resolves every
// member and quiets the codecs' console handlers (libtiff's, on Linux,
// print every unknown tag on standard error). False, with
// `calls` incomplete, when the library or any function is missing.
bool LoadFreeImageCalls(FreeImageCalls& calls);
