// Reading the one opened picture through FreeImage's handle interface, as
// FreeImage's own file functions do, finding its format, and loading it so
// that what comes back is made of the file alone.
#pragma once

#include <cstdint>
#include <cstdio>

#include "freeimage_calls.h"

// The bytes of a Windows bitmap's file header and of the info header that
// FreeImage reads (the 40-byte kind).
constexpr long kBmpFileHeaderBytes = 14;
constexpr long kBmpInfoHeaderBytes = 40;
constexpr long kBmpHeadBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;

// The picture as the loaders see it: the file itself, or, for a Windows
// bitmap with a longer info header (the 52-, 56-, 108- and 124-byte kinds,
// which Debian's FreeImage refuses), the same file with the 40-byte header
// FreeImage reads: the head rewritten and the header's further fields cut
// out, its colour masks kept where a 40-byte header's follow it.
struct PictureView {
  long size = 0;  // the bytes the loaders see; the file's size less `cut_bytes`
  bool rewritten = false;
  std::uint8_t head[kBmpHeadBytes] = {};  // the first bytes, where rewritten
  long cut_at = 0;                        // where in the view the cut bytes were
  long cut_bytes = 0;
};

// The bytes the reader takes from the file at a time, for the readers' many
// small reads (one byte at a time, for some).
constexpr long kReaderBlockBytes = 32L * 1024;

// One read of the picture from its start. The loaders' position is the
// reader's own, and their small reads are served from a block of the view
// read ahead, so that they cost few system calls and few calls into the C
// library on the one opened descriptor. Nothing is ever written through it.
// A read that asks for bytes beyond the end gets what there is, the rest of
// its buffer filled with `fill`, and is recorded.
struct PictureReader {
  FreeImageIO io;
  std::FILE* picture;
  PictureView view;
  bool sized = false;       // the file's size is known (it is a seekable file)
  long position = 0;        // the loaders' place in the view
  long file_position = -1;  // where the stream stands in the file; -1 unknown
  std::uint8_t fill = 0;
  bool ran_out = false;      // a read asked for bytes beyond the end
  bool went_beyond = false;  // a read started beyond the end
  long block_at = 0;         // where in the view the block starts
  long block_bytes = 0;      // how much of the view it holds
  std::uint8_t block[kReaderBlockBytes];
  // The handle for a new pass over the picture: back at its start, nothing
  // recorded yet.
  fi_handle Rewound();
};

// The reader of `picture`, a stream open for reading (and left open).
PictureReader ReaderOf(std::FILE* picture);

// The view of a file of `file_size` bytes whose first `start_bytes` bytes
// (as many as it has, up to kBmpHeadBytes) are `start`.
PictureView ViewOf(const std::uint8_t* start, long start_bytes, long file_size);

// The format from the file's contents, else from its name (as a string
// only); FIF_UNKNOWN when neither gives one that FreeImage can read.
FREE_IMAGE_FORMAT FindReadableFormat(const FreeImageCalls& fi, PictureReader& reader,
                                     const char* name);

// FreeImage's load of the picture with `flags`, or null where it failed or
// where what it made is not made of the file alone: where a loader read
// beyond the end, or asked for bytes past it and made a different bitmap
// when those bytes were given as 0x00 and as 0xFF (a loader that ignores
// how much it got would otherwise build on whatever its buffer held).
// Formats whose codec library is told how many bytes it got and judges the
// end itself keep the codec's answer.
FIBITMAP* LoadPicture(const FreeImageCalls& fi, FREE_IMAGE_FORMAT format, PictureReader& reader,
                      int flags);
