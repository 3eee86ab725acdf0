/*
 * Fills one static table with libexif's functions at run time and hands it out only once every
 * lookup has succeeded.
 */
#include <windows.h>

#include "exif_calls.h"
#include "photo_library_windows.h"

namespace {

constexpr const wchar_t* kExifLibraryName = L"libexif.dll";
ExifCalls g_calls;
bool g_loaded = false;
bool g_tried = false;

}  // namespace

bool LoadExifCalls() {
  if (!g_tried) {
    g_tried = true;
    HMODULE library = LoadBesideDecoder(kExifLibraryName);
    // The chain stops at the first failed lookup and may leave g_calls partly filled; g_loaded
    // then stays false, which keeps that table from callers.
    g_loaded = library != nullptr &&
               Resolve(library, "exif_data_new_from_data", g_calls.NewFromData) &&
               Resolve(library, "exif_content_get_entry", g_calls.GetEntry) &&
               Resolve(library, "exif_get_short", g_calls.GetShort) &&
               Resolve(library, "exif_data_get_byte_order", g_calls.GetByteOrder) &&
               Resolve(library, "exif_data_unref", g_calls.Unref);
  }
  return g_loaded;
}

const ExifCalls* TheExifCalls() { return g_loaded ? &g_calls : nullptr; }
