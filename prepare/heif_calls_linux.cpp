/*
 * Serves libheif's functions from a constant table of linked-in addresses, so nothing has to be
 * loaded and the table can be had before LoadHeifCalls is called. The table is filled by position
 * and must keep the member order of HeifCalls: two neighbours of one type, such as the handle's
 * width and height, would change places without a compile error.
 */
#include "heif_calls.h"

namespace {

// Linked into the command, so every member is known when it is built.
constexpr HeifCalls kLinked = {heif_check_filetype,
                               heif_context_alloc,
                               heif_context_free,
                               heif_context_set_max_decoding_threads,
                               heif_context_read_from_reader,
                               heif_context_get_primary_image_handle,
                               heif_image_handle_release,
                               heif_image_handle_get_width,
                               heif_image_handle_get_height,
                               heif_image_handle_has_alpha_channel,
                               heif_decoding_options_alloc,
                               heif_decoding_options_free,
                               heif_decode_image,
                               heif_image_release,
                               heif_image_get_width,
                               heif_image_get_height,
                               heif_image_get_plane_readonly,
                               heif_image_get_bits_per_pixel_range};

}  // namespace

bool LoadHeifCalls() { return true; }

// Never null in this build, and valid for the life of the process.
const HeifCalls* TheHeifCalls() { return &kLinked; }
