// Each photo format's decoder, over the libraries Debian ships: libheif
// (with libde265 for HEIC and dav1d or libaom for AVIF, built in) and libjxl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "photo_decode.h"

// Threads each library may start for one picture: a fixed count, so that
// no library asks the system for the processor count (glibc answers that
// by opening a file, which the decoder may not).
constexpr int kPhotoThreads = 4;

// Whether the first `got` bytes of a file are those of a HEIF file (HEIC,
// AVIF) that this build reads.
bool IsHeif(const std::uint8_t* head, std::size_t got);

// `picture` is rewound; each reads it from its start.
PhotoLoad LoadHeif(const FreeImageCalls& fi, std::FILE* picture, unsigned long long most_pixels,
                   FIBITMAP*& bitmap);
PhotoLoad LoadJxl(const FreeImageCalls& fi, std::FILE* picture, unsigned long long most_pixels,
                  FIBITMAP*& bitmap);
