#include "exif_calls.h"

namespace {

// Linked into the command, so every member is known when it is built.
constexpr ExifCalls kLinked = {exif_data_new_from_data, exif_content_get_entry, exif_get_short,
                               exif_data_get_byte_order, exif_data_unref};

}  // namespace

bool LoadExifCalls() { return true; }

const ExifCalls* TheExifCalls() { return &kLinked; }
