#include <dlfcn.h>
#include <tiffio.h>

#include "freeimage_library.h"

namespace {
constexpr const char* kFreeImageSoname = "libfreeimage.so.3";
}  // namespace

void* OpenFreeImageLibrary() {
  // Lazy: of the thousands of functions FreeImage's libraries import, a
  // decode binds only the few it calls (binding needs no system call).
  return dlopen(kFreeImageSoname, RTLD_LAZY | RTLD_LOCAL);
}

void* FindFreeImageFunction(void* library, const char* name) { return dlsym(library, name); }

// FreeImage reads TIFF through the system's libtiff, loaded with it, which
// prints every unknown tag on standard error; its handlers are found among
// FreeImage's dependencies.
bool QuietFreeImageCodecs(void* library) {
  void* set_warning = dlsym(library, "TIFFSetWarningHandler");
  void* set_error = dlsym(library, "TIFFSetErrorHandler");
  if (set_warning == nullptr || set_error == nullptr) {
    return false;
  }
  reinterpret_cast<decltype(&TIFFSetWarningHandler)>(set_warning)(nullptr);
  reinterpret_cast<decltype(&TIFFSetErrorHandler)>(set_error)(nullptr);
  return true;
}
