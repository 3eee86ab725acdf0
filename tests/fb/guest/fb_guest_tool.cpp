// Helper of the framebuffer guest tests, run on the host and in the guest:
// writes the test picture and its frame, sets and shows a framebuffer's mode,
// and checks device dumps and screendumps against the picture. Its expected
// pixels come from the picture's own definition, not from the library.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame_layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::uint8_t r, g, b;
};

// Eight full-scale colours, so any 8-bit to 5-6-5 conversion gives the same
// words. The bottom half shows them rotated by three bars: a flip or a
// rotation of the picture cannot match it.
constexpr Rgb kBars[8] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                          {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
constexpr int kBarWidth = kFrameWidth / 8;

Rgb PictureColour(std::size_t x, std::size_t y) {
  std::size_t bar = x / kBarWidth;
  if (y >= kFrameHeight / 2) {
    bar = (bar + 3) % 8;
  }
  return kBars[bar];
}

// The second picture, for a draw that must be told from an earlier one left
// in video memory: every colour inverted (still full scale).
Rgb InvertedColour(std::size_t x, std::size_t y) {
  const Rgb c = PictureColour(x, y);
  return {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
          static_cast<std::uint8_t>(255 - c.b)};
}

using Colouring = Rgb (*)(std::size_t, std::size_t);

Colouring ParseColouring(int argc, char** argv, int at) {
  if (argc > at && std::string(argv[at]) == "inverted") {
    return InvertedColour;
  }
  return PictureColour;
}

enum class Format { Rgb565, Bgr565, Xbgr8888, Unknown };

Format ParseFormat(const std::string& name) {
  if (name == "rgb565") {
    return Format::Rgb565;
  }
  if (name == "bgr565") {
    return Format::Bgr565;
  }
  if (name == "xbgr8888") {
    return Format::Xbgr8888;
  }
  return Format::Unknown;
}

std::size_t PixelBytes(Format format) { return format == Format::Xbgr8888 ? 4 : 2; }

// The device's pixel for a picture colour, little-endian bytes.
Bytes DevicePixel(Format format, Rgb c) {
  if (format == Format::Xbgr8888) return {c.r, c.g, c.b, 0xff};  // alpha: opaque
  std::uint8_t first = format == Format::Rgb565 ? c.r : c.b;
  std::uint8_t last = format == Format::Rgb565 ? c.b : c.r;
  unsigned word = (first >> 3) << 11 | (c.g >> 2) << 5 | last >> 3;
  return {static_cast<std::uint8_t>(word & 0xff), static_cast<std::uint8_t>(word >> 8)};
}

bool ReadFile(const char* path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  in.seekg(0, std::ios::end);
  out.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(in);
}

bool WriteFile(const char* path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

int WritePicture(const char* path) {
  std::string header =
      "P6\n" + std::to_string(kFrameWidth) + " " + std::to_string(kFrameHeight) + "\n255\n";
  Bytes data(header.begin(), header.end());
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    for (std::size_t x = 0; x < kFrameWidth; ++x) {
      Rgb c = PictureColour(x, y);
      data.insert(data.end(), {c.r, c.g, c.b});
    }
  }
  return WriteFile(path, data) ? 0 : 1;
}

int WriteFrame(const char* path, Colouring colour) {
  Bytes data;
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    for (std::size_t x = 0; x < kFrameWidth; ++x) {
      Bytes pixel = DevicePixel(Format::Rgb565, colour(x, y));
      data.insert(data.end(), pixel.begin(), pixel.end());
    }
  }
  data.resize(kFrameBufferBytes, 0);
  return WriteFile(path, data) ? 0 : 1;
}

// Bytes that no drawn frame produces by chance, to show what was left alone.
int WritePattern(const char* path, const char* size) {
  Bytes data(std::strtoul(size, nullptr, 10));
  std::uint32_t state = 12345;
  for (auto& byte : data) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return WriteFile(path, data) ? 0 : 1;
}

bool ReadMode(const char* device, fb_var_screeninfo& var, fb_fix_screeninfo& fix) {
  int fd = open(device, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool ok = ioctl(fd, FBIOGET_VSCREENINFO, &var) == 0 && ioctl(fd, FBIOGET_FSCREENINFO, &fix) == 0;
  close(fd);
  return ok;
}

int ShowMode(const char* device) {
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  if (!ReadMode(device, var, fix)) {
    std::fprintf(stderr, "%s: %s\n", device, std::strerror(errno));
    return 1;
  }
  std::printf("%ux%u virtual %ux%u offset %u,%u bpp %u red %u/%u green %u/%u blue %u/%u", var.xres,
              var.yres, var.xres_virtual, var.yres_virtual, var.xoffset, var.yoffset,
              var.bits_per_pixel, var.red.offset, var.red.length, var.green.offset,
              var.green.length, var.blue.offset, var.blue.length);
  std::printf(" line %u memory %u\n", fix.line_length, fix.smem_len);
  return 0;
}

// Arguments: DEVICE XRES YRES BPP [XRES_VIRTUAL YRES_VIRTUAL [XOFFSET YOFFSET]].
int SetMode(int argc, char** argv) {
  const char* device = argv[0];
  int fd = open(device, O_RDWR | O_CLOEXEC);
  fb_var_screeninfo var{};
  if (fd < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &var) != 0) {
    std::fprintf(stderr, "%s: %s\n", device, std::strerror(errno));
    return 1;
  }
  auto number = [&](int i, unsigned fallback) {
    return i < argc ? static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10)) : fallback;
  };
  var.xres = number(1, 0);
  var.yres = number(2, 0);
  var.bits_per_pixel = number(3, 0);
  var.xres_virtual = number(4, var.xres);
  var.yres_virtual = number(5, var.yres);
  var.xoffset = number(6, 0);
  var.yoffset = number(7, 0);
  // Channels left from an earlier mode would steer the driver's choice of
  // layout (a transparency bit makes 16 bits 1-5-5-5): it picks its own.
  var.red = var.green = var.blue = var.transp = fb_bitfield{};
  var.grayscale = 0;
  var.activate = FB_ACTIVATE_NOW;
  int result = ioctl(fd, FBIOPUT_VSCREENINFO, &var);
  if (result != 0) {
    std::fprintf(stderr, "%s: cannot set mode: %s\n", device, std::strerror(errno));
  }
  close(fd);
  return result == 0 ? ShowMode(device) : 1;
}

// Where picture pixel (x, y) lands, counted from the frame's rectangle on
// the device, for a display mounted turned `degrees` clockwise: turned 90,
// the device's left edge is at the viewer's top, so the picture's top row
// runs up the device's left column from its bottom-left corner.
struct Position {
  std::size_t x, y;
};

Position TurnedPosition(unsigned degrees, std::size_t x, std::size_t y) {
  const std::size_t right = kFrameWidth - 1, bottom = kFrameHeight - 1;
  switch (degrees) {
    case 90:
      return {y, right - x};
    case 180:
      return {right - x, bottom - y};
    case 270:
      return {bottom - y, x};
    default:
      return {x, y};
  }
}

// Dumps must equal `before` everywhere but the frame's rectangle at (x, y),
// which must hold the picture in `format`, turned by ROTATION degrees
// (default 0).
int CheckPlaced(int argc, char** argv) {
  Bytes before, after;
  Format format = ParseFormat(argv[2]);
  const unsigned degrees = argc > 6 ? static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)) : 0;
  if (!ReadFile(argv[0], before) || !ReadFile(argv[1], after) || format == Format::Unknown ||
      degrees % 90 != 0 || degrees >= 360) {
    std::fprintf(stderr, "check-placed: unreadable dump, unknown format or rotation\n");
    return 2;
  }
  if (before.size() != after.size()) {
    std::fprintf(stderr, "dump sizes differ: %zu before, %zu after\n", before.size(), after.size());
    return 1;
  }
  std::size_t line = std::strtoul(argv[3], nullptr, 10);
  std::size_t left = std::strtoul(argv[4], nullptr, 10);
  std::size_t top = std::strtoul(argv[5], nullptr, 10);
  Bytes want = before;
  std::size_t size = PixelBytes(format);
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    for (std::size_t x = 0; x < kFrameWidth; ++x) {
      Bytes pixel = DevicePixel(format, PictureColour(x, y));
      const Position device = TurnedPosition(degrees, x, y);
      std::size_t at = (top + device.y) * line + (left + device.x) * size;
      if (at + size > want.size()) {
        std::fprintf(stderr, "the frame does not fit in a %zu-byte dump\n", want.size());
        return 1;
      }
      std::memcpy(&want[at], pixel.data(), size);
    }
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (after[i] != want[i]) {
      std::fprintf(stderr, "byte %zu (row %zu, byte %zu of it): 0x%02x, want 0x%02x\n", i, i / line,
                   i % line, after[i], want[i]);
      return 1;
    }
  }
  return 0;
}

// qemu's screendump is a P6 picture of the emulated screen; brought back to
// 5-6-5 it must be the picture's frame, whichever way qemu widened it, turned
// by `degrees` for a screen mounted turned (272x480 for a quarter turn). The
// frame's corners are checked first, so that a wrong turn or flip is named
// as such, then every pixel.
int CheckScreendump(const char* path, Colouring colour, unsigned degrees) {
  Bytes shot;
  if (!ReadFile(path, shot)) {
    return 2;
  }
  const bool quarter = degrees == 90 || degrees == 270;
  const std::size_t width = quarter ? kFrameHeight : kFrameWidth;
  const std::size_t height = quarter ? kFrameWidth : kFrameHeight;
  std::string expected_header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  if (shot.size() != expected_header.size() + width * height * 3 ||
      std::memcmp(shot.data(), expected_header.data(), expected_header.size()) != 0) {
    std::fprintf(stderr, "%s: not a %zux%zu P6 screendump\n", path, width, height);
    return 1;
  }
  const std::uint8_t* const screen = shot.data() + expected_header.size();
  auto matches = [&](std::size_t x, std::size_t y) {
    const Position at = TurnedPosition(degrees, x, y);
    const std::uint8_t* const p = screen + (at.y * width + at.x) * 3;
    const Rgb want = colour(x, y);
    if (DevicePixel(Format::Rgb565, {p[0], p[1], p[2]}) == DevicePixel(Format::Rgb565, want)) {
      return true;
    }
    std::fprintf(stderr, "frame pixel (%zu, %zu) at screen (%zu, %zu): %u %u %u, want %u %u %u\n",
                 x, y, at.x, at.y, p[0], p[1], p[2], want.r, want.g, want.b);
    return false;
  };
  const std::size_t right = kFrameWidth - 1, bottom = kFrameHeight - 1;
  if (!matches(0, 0) || !matches(right, 0) || !matches(0, bottom) || !matches(right, bottom)) {
    return 1;
  }
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    for (std::size_t x = 0; x < kFrameWidth; ++x) {
      if (!matches(x, y)) {
        return 1;
      }
    }
  }
  return 0;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: fb_guest_tool picture OUT.ppm | frame OUT [inverted] | pattern OUT BYTES\n"
      "       | mode-show DEVICE\n"
      "       | mode-set DEVICE XRES YRES BPP [XVIRTUAL YVIRTUAL [XOFFSET YOFFSET]]\n"
      "       | check-placed BEFORE AFTER rgb565|bgr565|xbgr8888 LINE_LENGTH X Y [ROTATION]\n"
      "       | check-screendump SHOT.ppm [plain|inverted [ROTATION]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return Usage();
  }
  std::string command = argv[1];
  int rest = argc - 2;
  if (command == "picture") {
    return WritePicture(argv[2]);
  }
  if (command == "frame") {
    return WriteFrame(argv[2], ParseColouring(argc, argv, 3));
  }
  if (command == "pattern" && rest == 2) {
    return WritePattern(argv[2], argv[3]);
  }
  if (command == "mode-show") {
    return ShowMode(argv[2]);
  }
  if (command == "mode-set" && (rest == 4 || rest == 6 || rest == 8))
    return SetMode(rest, argv + 2);
  if (command == "check-placed" && (rest == 6 || rest == 7)) {
    return CheckPlaced(rest, argv + 2);
  }
  if (command == "check-screendump" && rest <= 3) {
    const unsigned degrees =
        rest == 3 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 0;
    if (degrees % 90 != 0 || degrees >= 360) {
      return Usage();
    }
    return CheckScreendump(argv[2], ParseColouring(argc, argv, 3), degrees);
  }
  return Usage();
}
