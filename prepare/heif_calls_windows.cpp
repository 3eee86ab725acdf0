/*
 * Finds libheif's functions at run time and hands them out only as a complete set. LoadHeifCalls
 * tries the load once and keeps the answer in g_loaded, which TheHeifCalls consults, so it has to
 * run before the table is asked for.
 */
#include <windows.h>

#include "heif_calls.h"
#include "photo_library_windows.h"

namespace {

constexpr const wchar_t* kHeifLibraryName = L"libheif.dll";
HeifCalls g_calls;
bool g_loaded = false;
bool g_tried = false;

// Stops at the first name that is not found, which can leave `calls` partly filled; g_loaded then
// stays false and keeps that table from being used. The names are looked up at run time, so a
// misspelt one shows only as HEIF not being read.
bool ResolveAll(HMODULE library, HeifCalls& calls) {
  return Resolve(library, "heif_check_filetype", calls.CheckFiletype) &&
         Resolve(library, "heif_context_alloc", calls.ContextAlloc) &&
         Resolve(library, "heif_context_free", calls.ContextFree) &&
         Resolve(library, "heif_context_set_max_decoding_threads", calls.SetMaxDecodingThreads) &&
         Resolve(library, "heif_context_read_from_reader", calls.ReadFromReader) &&
         Resolve(library, "heif_context_get_primary_image_handle", calls.GetPrimaryImageHandle) &&
         Resolve(library, "heif_image_handle_release", calls.HandleRelease) &&
         Resolve(library, "heif_image_handle_get_width", calls.HandleWidth) &&
         Resolve(library, "heif_image_handle_get_height", calls.HandleHeight) &&
         Resolve(library, "heif_image_handle_has_alpha_channel", calls.HandleHasAlpha) &&
         Resolve(library, "heif_decoding_options_alloc", calls.OptionsAlloc) &&
         Resolve(library, "heif_decoding_options_free", calls.OptionsFree) &&
         Resolve(library, "heif_decode_image", calls.DecodeImage) &&
         Resolve(library, "heif_image_release", calls.ImageRelease) &&
         Resolve(library, "heif_image_get_width", calls.ImageWidth) &&
         Resolve(library, "heif_image_get_height", calls.ImageHeight) &&
         Resolve(library, "heif_image_get_plane_readonly", calls.PlaneReadonly) &&
         Resolve(library, "heif_image_get_bits_per_pixel_range", calls.BitsPerPixelRange);
}

}  // namespace

bool LoadHeifCalls() {
  if (!g_tried) {
    // Set before the attempt, so that a failed load is not tried again by a later call.
    g_tried = true;
    HMODULE library = LoadBesideDecoder(kHeifLibraryName);
    g_loaded = library != nullptr && ResolveAll(library, g_calls);
  }
  return g_loaded;
}

const HeifCalls* TheHeifCalls() { return g_loaded ? &g_calls : nullptr; }
