#include "test_images.h"

#include <png.h>

#include <cstdio>
#include <fstream>

#include "frame_layout.h"

Picture MakeTestCard(int width, int height) {
  Picture picture{
      width, height,
      std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto r = static_cast<std::uint8_t>(x * 255 / (width - 1));
      const auto g = static_cast<std::uint8_t>(y * 255 / (height - 1));
      const auto b = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
      picture.pixels[PixelIndex(picture, x, y)] = Rgb{r, g, b};
    }
  }
  auto at = [&](int x, int y) -> Rgb& { return picture.pixels[PixelIndex(picture, x, y)]; };
  at(0, 0) = Rgb{255, 0, 0};
  at(width - 1, 0) = Rgb{0, 255, 0};
  at(0, height - 1) = Rgb{0, 0, 255};
  at(width - 1, height - 1) = Rgb{255, 255, 255};
  return picture;
}

bool WritePpm(const std::string& path, const Picture& picture, bool sixteen_bits) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n"
      << picture.width << " " << picture.height << "\n"
      << (sixteen_bits ? 65535 : 255) << "\n";
  for (const Rgb& p : picture.pixels) {
    for (std::uint8_t v : {p.r, p.g, p.b}) {
      out.put(static_cast<char>(v));
      if (sixteen_bits) {
        out.put(static_cast<char>(v));  // v * 257: high and low byte alike
      }
    }
  }
  return static_cast<bool>(out);
}

namespace {

std::vector<std::uint8_t> PngRow(const Picture& picture, int y, PngLayout layout) {
  std::vector<std::uint8_t> row;
  for (int x = 0; x < picture.width; ++x) {
    const Rgb& p = picture.pixels[PixelIndex(picture, x, y)];
    if (layout == PngLayout::Grey16) {
      row.insert(row.end(), {p.g, p.g});
    } else if (layout == PngLayout::Rgb16) {
      row.insert(row.end(), {p.r, p.r, p.g, p.g, p.b, p.b});
    } else {
      row.insert(row.end(), {p.r, p.g, p.b});
    }
  }
  return row;
}

}  // namespace

bool WritePng(const std::string& path, const Picture& picture, PngLayout layout) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    const int depth = layout == PngLayout::Rgb8 ? 8 : 16;
    const int colour = layout == PngLayout::Grey16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), depth, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
      std::vector<std::uint8_t> row = PngRow(picture, y, layout);
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

std::vector<std::uint8_t> ExpectedFrame(const Picture& picture) {
  std::vector<std::uint8_t> frame;
  frame.reserve(kFrameBytes);
  for (const Rgb& p : picture.pixels) {
    const std::uint16_t word = To565(p);
    frame.push_back(static_cast<std::uint8_t>(word & 0xFF));  // low byte first
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return frame;
}

PngFile ReadPng(const std::string& path) {
  PngFile file;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    return file;
  }
  file.width = image.width;
  file.height = image.height;
  file.format = image.format;
  image.format = PNG_FORMAT_RGB;
  file.rgb.resize(PNG_IMAGE_SIZE(image));
  file.read = png_image_finish_read(&image, nullptr, file.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return file;
}
