// The pictures every benchmark decodes: one frame-sized scene in the formats
// a user is likely to show, made with FreeImage so that the micro-benchmarks
// and the end-to-end script time the same kind of files, and a small PNG
// that declares a giant picture.
#pragma once

#include <string>

enum class BenchPicture { PhotoPng, FlatPng, Bmp, Jpeg, Gif, Png16 };

struct BenchPictureFile {
  BenchPicture picture;
  const char* name;  // a file name whose extension matches its format
};

constexpr BenchPictureFile kBenchPictures[] = {
    {BenchPicture::PhotoPng, "photo.png"}, {BenchPicture::FlatPng, "flat.png"},
    {BenchPicture::Bmp, "photo.bmp"},      {BenchPicture::Jpeg, "photo.jpg"},
    {BenchPicture::Gif, "photo.gif"},      {BenchPicture::Png16, "photo16.png"},
};

// Writes one 480 x 272 picture; false when FreeImage could not save it.
bool WriteBenchPicture(BenchPicture picture, const std::string& path);

// A grey PNG of kBombSide x kBombSide zero pixels: a few hundred kilobytes
// that decode to hundreds of megabytes, written a row at a time.
constexpr unsigned kBombSide = 20000;
bool WriteSizeBomb(const std::string& path);
