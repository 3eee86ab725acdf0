// Where a picture goes in the panel's frame: the part of it that is kept,
// the size it is resampled to, and where that lands, for each way of
// fitting; and how much smaller a JPEG may be decoded without ever having
// to be enlarged again.
#pragma once

enum class FitMode {
  Contain,  // the whole picture, centred, bars of the background around it
  Cover,    // the panel filled, the picture's overhang cut off evenly
  Stretch,  // the whole picture, its sides scaled apart to fill the panel
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

// Columns left..left+width-1 and rows top..top+height-1, row 0 at the top.
struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// `source` of the picture is resampled to `scaled` and put with its
// top-left corner at `offset` in the target; the rest of the target is
// background.
struct FitPlan {
  PixelRect source;
  PixelSize scaled;
  PixelSize offset;
};

// The plan for a picture of `picture` pixels (both sides at least 1) in a
// target of `target` pixels.
FitPlan PlanFit(FitMode mode, PixelSize picture, PixelSize target);

// The JPEG decoder can decode at 1/2, 1/4 or 1/8 of the size. The largest
// of 1, 2, 4, 8 at which the part the plan keeps still has at least as
// many pixels each way as it is resampled to, so that only downscaling
// follows; `upright` is the picture's size as shown, `turned` says that its
// stored sides are the other way round.
int LargestReduction(FitMode mode, PixelSize upright, bool turned, PixelSize target);

// The size a picture of `size` has when decoded at 1/`reduction` (its
// sides rounded up, as the decoder rounds them).
PixelSize ReducedSize(PixelSize size, int reduction);
