// Each photo format's decoder, over the libraries Debian ships: libheif
// (with libde265 for HEIC and dav1d or libaom for AVIF, built in; on
// Windows libde265 alone) and libjxl (Linux only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "photo_decode.h"

// Threads each library may start for one picture: a fixed count, so that
// no library asks the system for the processor count (glibc answers that
// by opening a file, which the decoder may not).
constexpr int kPhotoThreads = 4;

// Whether the first `bytes` at `head` are of the format: libheif's check
// of the ftyp box's brands (false where libheif cannot be had, and in an
// armhf build), libjxl's of its two signatures (false where the build has
// no libjxl).
bool IsHeifPhoto(const std::uint8_t* head, std::size_t bytes);
bool IsJxlPhoto(const std::uint8_t* head, std::size_t bytes);

// Loads libheif where the system loads it at run time (heif_calls.h); false where HEIF is then not
// read.
bool LoadHeifCalls();

// `picture` is rewound; each reads it from its start.
PhotoLoad LoadHeif(const FreeImageCalls& fi, std::FILE* picture, unsigned long long most_pixels,
                   FIBITMAP*& bitmap);
PhotoLoad LoadJxl(const FreeImageCalls& fi, std::FILE* picture, unsigned long long most_pixels,
                  FIBITMAP*& bitmap);
