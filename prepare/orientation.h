// A picture's EXIF orientation: how its stored rows and columns lie in the
// picture as it is meant to be seen, and turning a stored bitmap upright.
#pragma once

#include "fit_geometry.h"
#include "freeimage_calls.h"

// The tag's eight values, named as EXIF names them: where the stored
// row 0 and column 0 are in the upright picture.
enum class Orientation {
  TopLeft = 1,      // as stored
  TopRight = 2,     // mirrored left to right
  BottomRight = 3,  // upside down
  BottomLeft = 4,   // mirrored top to bottom
  LeftTop = 5,      // transposed: stored rows are upright columns
  RightTop = 6,     // stored a quarter turn anticlockwise: turn it clockwise
  RightBottom = 7,  // transposed the other way
  LeftBottom = 8,   // stored a quarter turn clockwise: turn it anticlockwise
};

// The orientation a tag value stands for; TopLeft for any other value.
Orientation OrientationOfTag(unsigned value);

// True where the upright picture's width is the stored height.
bool SwapsSides(Orientation orientation);

// The stored pixels that make up `upright`, a rectangle of the upright
// picture, in a stored bitmap of `stored` pixels.
PixelRect StoredRect(Orientation orientation, PixelRect upright, PixelSize stored);

// The orientation the bitmap's EXIF data gives (FreeImage's main EXIF
// directory, tag "Orientation", one SHORT); TopLeft without one.
Orientation ReadOrientation(const FreeImageCalls& fi, FIBITMAP* bitmap);

// Turns `bitmap` upright: flips in place, or replaces it with a turned copy
// and unloads the old one. False when FreeImage could not, with `bitmap`
// still the caller's to unload.
bool TurnUpright(const FreeImageCalls& fi, FIBITMAP*& bitmap, Orientation orientation);
