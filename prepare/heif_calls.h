// libheif's functions as the HEIF decoder calls them: linked into the
// command on Linux; on Windows resolved from libheif.dll beside the decoder
// program (a DLL of its own, as FreeImage.dll is), loaded before the
// decoder gives up the rights a library's load needs.
#pragma once

#include <libheif/heif.h>

#include "photo_codecs.h"

struct HeifCalls {
  decltype(&heif_check_filetype) CheckFiletype = nullptr;
  decltype(&heif_context_alloc) ContextAlloc = nullptr;
  decltype(&heif_context_free) ContextFree = nullptr;
  decltype(&heif_context_set_max_decoding_threads) SetMaxDecodingThreads = nullptr;
  decltype(&heif_context_read_from_reader) ReadFromReader = nullptr;
  decltype(&heif_context_get_primary_image_handle) GetPrimaryImageHandle = nullptr;
  decltype(&heif_image_handle_release) HandleRelease = nullptr;
  decltype(&heif_image_handle_get_width) HandleWidth = nullptr;
  decltype(&heif_image_handle_get_height) HandleHeight = nullptr;
  decltype(&heif_image_handle_has_alpha_channel) HandleHasAlpha = nullptr;
  decltype(&heif_decoding_options_alloc) OptionsAlloc = nullptr;
  decltype(&heif_decoding_options_free) OptionsFree = nullptr;
  decltype(&heif_decode_image) DecodeImage = nullptr;
  decltype(&heif_image_release) ImageRelease = nullptr;
  decltype(&heif_image_get_width) ImageWidth = nullptr;
  decltype(&heif_image_get_height) ImageHeight = nullptr;
  decltype(&heif_image_get_plane_readonly) PlaneReadonly = nullptr;
  decltype(&heif_image_get_bits_per_pixel_range) BitsPerPixelRange = nullptr;
};

// LoadHeifCalls (photo_codecs.h) loads libheif where the system loads it
// at run time (kept loaded for the life of the process) and resolves every
// member, once; later calls answer as the first did. False when the
// library or a function is missing: HEIF is then not read.

// The table LoadHeifCalls filled; null before it succeeded.
const HeifCalls* TheHeifCalls();
