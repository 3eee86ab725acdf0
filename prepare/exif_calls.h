// libexif's functions as the orientation reader calls them: linked into
// the command on Linux; on Windows resolved from libexif.dll beside the
// decoder program, loaded with libheif.dll (LoadFitLibraries).
#pragma once

#include <libexif/exif-data.h>

#include "container_orientation.h"

struct ExifCalls {
  decltype(&exif_data_new_from_data) NewFromData = nullptr;
  decltype(&exif_content_get_entry) GetEntry = nullptr;
  decltype(&exif_get_short) GetShort = nullptr;
  decltype(&exif_data_get_byte_order) GetByteOrder = nullptr;
  decltype(&exif_data_unref) Unref = nullptr;
};

// LoadExifCalls (container_orientation.h) loads libexif where the system
// loads it at run time, once; later calls answer as the first did.

// The table LoadExifCalls filled; null before it succeeded.
const ExifCalls* TheExifCalls();
