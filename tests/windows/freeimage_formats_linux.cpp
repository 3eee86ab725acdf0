// Debian's libfreeimage, linked at build time.
#include "freeimage_formats.h"

LoadOutcome LoadFormatCalls(FormatCalls &calls) {
  calls = {FreeImage_GetFIFCount, FreeImage_GetFormatFromFIF, FreeImage_GetFIFDescription,
           FreeImage_GetFIFExtensionList};
  return LoadOutcome::Loaded;
}
