/*
 * Works out in whole pixels which part of a picture to take, the size to scale it to and its
 * offset in the target. PlanFit picks the rule for the mode, and LargestReduction tries that same
 * plan on sizes divided by 8, 4 and 2. Picture sides must be above zero, as they are divisors.
 */
#include "fit_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLargestReduction = 8;

int RoundedScale(int side, double scale, int most) {
  const int scaled = static_cast<int>(std::lround(side * scale));
  // A thin side may round to 0, as 1 * 0.2 does, so one pixel is kept.
  return std::clamp(scaled, 1, most);
}

FitPlan WholePicture(PixelSize picture, PixelSize scaled) {
  return FitPlan{PixelRect{0, 0, picture.width, picture.height}, scaled, PixelSize{0, 0}};
}

FitPlan Contain(PixelSize picture, PixelSize target) {
  const double scale = std::min(static_cast<double>(target.width) / picture.width,
                                static_cast<double>(target.height) / picture.height);
  const PixelSize scaled{RoundedScale(picture.width, scale, target.width),
                         RoundedScale(picture.height, scale, target.height)};
  FitPlan plan = WholePicture(picture, scaled);
  // A 1000x500 picture in 800x480 scales by 0.8 to 800x400, at offset 0, 40.
  plan.offset = PixelSize{(target.width - scaled.width) / 2, (target.height - scaled.height) / 2};
  return plan;
}

// The centred part of the picture with the target's proportions.
FitPlan Cover(PixelSize picture, PixelSize target) {
  const double scale = std::max(static_cast<double>(target.width) / picture.width,
                                static_cast<double>(target.height) / picture.height);
  // Dividing by the larger scale maps the target back onto the picture: for 1000x500 and 800x480
  // it is 0.96, keeping 833x500 from x 83.
  const int kept_width = RoundedScale(target.width, 1.0 / scale, picture.width);
  const int kept_height = RoundedScale(target.height, 1.0 / scale, picture.height);
  const PixelRect kept{(picture.width - kept_width) / 2, (picture.height - kept_height) / 2,
                       kept_width, kept_height};
  return FitPlan{kept, target, PixelSize{0, 0}};
}

}  // namespace

FitPlan PlanFit(FitMode mode, PixelSize picture, PixelSize target) {
  switch (mode) {
    case FitMode::Cover:
      return Cover(picture, target);
    case FitMode::Stretch:
      return WholePicture(picture, target);
    case FitMode::Contain:
      break;
  }
  return Contain(picture, target);
}

PixelSize ReducedSize(PixelSize size, int reduction) {
  return PixelSize{(size.width + reduction - 1) / reduction,
                   (size.height + reduction - 1) / reduction};
}

int LargestReduction(FitMode mode, PixelSize upright, bool turned, PixelSize target) {
  for (int reduction = kLargestReduction; reduction > 1; reduction /= 2) {
    // The decoder rounds the stored sides; the upright ones are the same two.
    const PixelSize stored = turned ? PixelSize{upright.height, upright.width} : upright;
    const PixelSize reduced_stored = ReducedSize(stored, reduction);
    const PixelSize reduced =
        turned ? PixelSize{reduced_stored.height, reduced_stored.width} : reduced_stored;
    const FitPlan plan = PlanFit(mode, reduced, target);
    // Accepts a reduction only if the plan need not enlarge: 3000x2000 contained in 800x480 fails
    // at 8 (375x250 to 720x480) and passes at 4 (750x500).
    if (plan.source.width >= plan.scaled.width && plan.source.height >= plan.scaled.height) {
      return reduction;
    }
  }
  return 1;
}
