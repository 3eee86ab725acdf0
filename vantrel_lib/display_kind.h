// One kind of display (a PNG file, a raw file, a framebuffer device, a DRM
// card) behind the few operations the library's seven functions need. Kinds
// never print: they hand a one-line reason back and the library reports it.
#pragma once

#include <cstdint>
#include <string>

#include "frame_rotation.h"
#include "library_answer.h"

struct DisplayKind;

// One entry of the display list: what the user asked for.
struct DisplayEntry {
  const DisplayKind* kind = nullptr;
  std::string target;  // file or device path; never empty
  // What VANTREL_Open answers; only Opened really opens the display.
  std::int32_t open_answer = AnswerCode(LibraryAnswer::Opened);
  Rotation rotation = Rotation::Deg0;  // how the display is mounted; kinds that turn use it
  std::string connector{};  // drm: the kernel's connector name; empty: the first that fits
};

// A configured display: the entry it was made from and, from a successful
// open to its close, the kind's own state.
struct DisplayState {
  DisplayEntry entry;
  void* context = nullptr;  // owned by the kind's open and close; null otherwise
  std::string notice{};     // set by a successful open: one line the library says once
};

struct DisplayKind {
  const char* name;  // as written before the ':' in VANTREL_DISPLAYS
  // Whether the kind turns the frame for a display mounted turned; the list
  // refuses rotate= for a kind that does not.
  bool turns;
  // Takes what drawing needs. On failure sets `reason` and leaves
  // `context` null. On success may set `notice`, said once.
  bool (*open)(DisplayState& display, std::string& reason);
  // Checks and applies a frame start address; false leaves all unchanged.
  bool (*set_frame_start)(DisplayState& display, std::int32_t address, std::string& reason);
  // Shows the first kFrameBytes bytes of `frame` (never null here).
  bool (*draw)(DisplayState& display, const std::uint8_t* frame, std::string& reason);
  // Gives back everything open took; cannot fail.
  void (*close)(DisplayState& display);
};

extern const DisplayKind kPngDisplayKind;
extern const DisplayKind kRawDisplayKind;
extern const DisplayKind kFramebufferDisplayKind;
extern const DisplayKind kDrmDisplayKind;

// Why a display of a kind the system lacks cannot open: on Windows, the
// Linux kinds fb: and drm: (linux_displays_windows.cpp).
std::string LinuxDisplayReason(const DisplayKind& kind);
