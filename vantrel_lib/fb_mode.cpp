/*
 * Turns the kernel's two screen records into an FbMode and accepts or refuses it, making no system
 * calls and keeping no state. FbReadMode copies the numbers first, then tests size, pixel layout
 * and placement in that order, and the first failure supplies the reason. An accepted mode is what
 * FbFrameStartRow expects: it maps a byte address to a top row, which FbFramePlacement turns into
 * the spot where the rotated frame is drawn. Both entry points test the placement a draw would
 * use, so memory limits are checked before any pixel is written.
 */
#include "fb_mode.h"

#include "frame_layout.h"

namespace {

constexpr unsigned kBitsPerByte = 8;

FbChannel Channel(const fb_bitfield& field) { return {field.offset, field.length}; }

// Gives offset/length in bits, so a 5-bit red starting at bit 11 reads "red 11/5".
std::string ChannelText(const char* name, const fb_bitfield& field) {
  return std::string(name) + " " + std::to_string(field.offset) + "/" +
         std::to_string(field.length);
}

std::string Layout(const fb_var_screeninfo& var) {
  return ChannelText("red", var.red) + ", " + ChannelText("green", var.green) + ", " +
         ChannelText("blue", var.blue);
}

// Whether the library can write these pixels; if not, `detail` may say why
// (for colour-mapped depths the depth alone says it).
bool PixelsDrivable(const fb_var_screeninfo& var, const fb_fix_screeninfo& fix,
                    const FbPixelFormat& format, std::string& detail) {
  const unsigned bits = var.bits_per_pixel;
  if (fix.type != FB_TYPE_PACKED_PIXELS) {
    detail = "not packed pixels";
  } else if (var.grayscale != 0) {
    detail = "grayscale";
  } else if (fix.visual != FB_VISUAL_TRUECOLOR) {
    // At 8 bits or fewer `detail` stays empty, and FbReadMode then leaves out the parenthesis.
    if (bits > kBitsPerByte) {
      detail = "not true colour";
    }
  } else if (var.red.msb_right || var.green.msb_right || var.blue.msb_right) {
    detail = "bits in reverse order";
  } else if (bits == 16 || bits == 24 || bits == 32) {
    if (FbFormatDrivable(format)) {
      return true;
    }
    detail = Layout(var);
  }
  return false;
}

bool Holds(const fb_var_screeninfo& var, TurnedSize size) {
  return var.xres >= size.width && var.yres >= size.height;
}

std::string SizeProblem(const fb_var_screeninfo& var, FbSizeRule rule, Rotation rotation) {
  const TurnedSize size = TurnedFrameSize(rotation);
  const bool exact = var.xres == size.width && var.yres == size.height;
  if (rule == FbSizeRule::Exactly && !exact) {
    return "not " + SizeText(size);
  }
  if (Holds(var, size)) {
    return "";
  }
  std::string problem = "smaller than " + SizeText(size);
  // A 272x480 panel refuses an unturned 480x272 frame but holds it after a quarter turn, so it
  // gets the hint. If the rotation already is a quarter turn, this same size has just failed and
  // no hint appears.
  if (Holds(var, TurnedFrameSize(Rotation::Deg90))) {
    problem += "; rotate=90 or rotate=270 turns the frame to fit";
  }
  return problem;
}

std::string PlacementProblem(const FbMode& mode) {
  const FbPlacement frame = FbFramePlacement(mode, mode.visible.y);
  switch (FbCheckPlacement(mode.format, frame, mode.memory_bytes)) {
    case FbPlaceOutcome::RowsOverlap:
      return "rows of " + std::to_string(mode.visible.line_length) + " bytes are too short";
    case FbPlaceOutcome::OutsideMemory:
      return "the visible area leaves its " + std::to_string(mode.memory_bytes) +
             " bytes of memory";
    case FbPlaceOutcome::Placed:
      break;
  }
  return "";
}

FbMode ModeOf(const fb_var_screeninfo& var, const fb_fix_screeninfo& fix) {
  FbMode mode;
  mode.format = {var.bits_per_pixel, Channel(var.red), Channel(var.green), Channel(var.blue),
                 Channel(var.transp)};
  // Some drivers leave the line length to be worked out from the virtual width.
  const std::size_t line_length =
      fix.line_length != 0 ? fix.line_length
                           : std::size_t{var.xres_virtual} * var.bits_per_pixel / kBitsPerByte;
  // With a reported line length of 0, a virtual width of 480 at 16 bits per pixel gives 480 * 16 /
  // 8 = 960 bytes.
  mode.visible = {line_length, var.xoffset, var.yoffset};
  mode.xres = var.xres;
  mode.yres = var.yres;
  mode.yres_virtual = var.yres_virtual;
  mode.ypanstep = fix.ypanstep;
  mode.memory_bytes = fix.smem_len;
  return mode;
}

}  // namespace

bool FbReadMode(const fb_var_screeninfo& var, const fb_fix_screeninfo& fix, FbSizeRule rule,
                Rotation rotation, FbMode& mode, std::string& reason) {
  // Filled before any check, so a caller can still name the pixel format of a refused mode, as
  // FbSurveyDevice does.
  mode = ModeOf(var, fix);
  mode.rotation = rotation;
  std::string detail = SizeProblem(var, rule, rotation);
  // The pixel test runs only once the size has passed, so it cannot overwrite a size problem in
  // `detail`.
  bool drivable = detail.empty() && PixelsDrivable(var, fix, mode.format, detail);
  if (drivable) {
    detail = PlacementProblem(mode);
    drivable = detail.empty();
  }
  if (drivable) {
    return true;
  }
  reason = "unsupported mode " + SizeText({var.xres, var.yres}) + ", " +
           std::to_string(var.bits_per_pixel) + " bits per pixel";
  if (!detail.empty()) {
    reason += " (" + detail + ")";
  }
  return false;
}

bool FbFrameStartRow(const FbMode& mode, std::int32_t address, unsigned& row, std::string& reason) {
  // Keeps the row found at open, even a non-zero one, without repeating the checks FbReadMode made
  // on it.
  if (address == 0) {
    row = mode.visible.y;
    return true;
  }
  const std::size_t line = mode.visible.line_length;
  const std::string named = "frame start address " + std::to_string(address);
  // The sign is tested first because the cast would turn a negative address into a huge offset.
  // With 960-byte rows, 261120 is row 272 and 261121 is refused.
  if (address < 0 || static_cast<std::size_t>(address) % line != 0) {
    reason = named + " is not the start of a row (rows are " + std::to_string(line) + " bytes)";
    return false;
  }
  const std::size_t wanted = static_cast<std::size_t>(address) / line;
  // The whole visible height must fit below the row: with yres 272 and yres_virtual 544, row 272
  // passes and row 273 does not.
  if (wanted + mode.yres > mode.yres_virtual) {
    reason = named + " is row " + std::to_string(wanted) + ", past the last visible area of a " +
             std::to_string(mode.yres_virtual) + "-row virtual screen";
    return false;
  }
  // The pan step limits only real moves, so a device that cannot pan still accepts the address of
  // its current row.
  const bool pans = wanted != mode.visible.y;
  if (pans && (mode.ypanstep == 0 || wanted % mode.ypanstep != 0)) {
    reason = named + ": the device " +
             (mode.ypanstep == 0 ? std::string("cannot pan")
                                 : "pans in steps of " + std::to_string(mode.ypanstep) + " rows");
    return false;
  }
  const FbPlacement placement = FbFramePlacement(mode, static_cast<unsigned>(wanted));
  if (FbCheckPlacement(mode.format, placement, mode.memory_bytes) != FbPlaceOutcome::Placed) {
    reason =
        named + " leaves the device's " + std::to_string(mode.memory_bytes) + " bytes of memory";
    return false;
  }
  // Written only on success, so after a refusal the caller's earlier row stays in force.
  row = static_cast<unsigned>(wanted);
  return true;
}

FbPlacement FbFramePlacement(const FbMode& mode, unsigned row) {
  const TurnedSize size = TurnedFrameSize(mode.rotation);
  // A mode that passed the size rule holds the turned frame; zero otherwise.
  const unsigned spare_columns = mode.xres > size.width ? mode.xres - size.width : 0;
  const unsigned spare_rows = mode.yres > size.height ? mode.yres - size.height : 0;
  const bool right = mode.rotation == Rotation::Deg180 || mode.rotation == Rotation::Deg270;
  const bool bottom = mode.rotation == Rotation::Deg90 || mode.rotation == Rotation::Deg180;
  // Keeps the line length and x offset as found; only the row comes from the caller. For a 272x480
  // turned frame on a 600x1024 panel, Deg90 adds 544 rows and no columns, while Deg270 adds 328
  // columns and no rows.
  FbPlacement placement = mode.visible;
  placement.x += right ? spare_columns : 0;
  placement.y = row + (bottom ? spare_rows : 0);
  placement.rotation = mode.rotation;
  return placement;
}
