// What the runs of vantrel_prepare share: pictures of known layout, the
// output read back pixel by pixel, and the command run as a user runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_images.h"
#include "tool_run.h"

ToolRun Prepare(const std::vector<std::string>& args);

Picture Filled(int width, int height, const std::function<Rgb(int, int)>& colour);

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

// Quarters of one colour each, so that every turn and mirror moves them:
// red top left, green top right, blue bottom left, white bottom right.
Picture Quarters(int width, int height);

Rgb PixelOf(const PngFile& png, int x, int y);
// Within a resampled edge's blur of `b`.
bool Near(Rgb a, Rgb b);
std::string Text(Rgb c);

// The colours at the four corners (a quarter of the way in), top left,
// top right, bottom left, bottom right.
struct Corners {
  Rgb top_left, top_right, bottom_left, bottom_right;
};
void ExpectCorners(const PngFile& png, const Corners& expected, const std::string& what);

// Every pixel of rows `first` to `last` of the output has `colour`.
void ExpectRows(const PngFile& png, int first, int last, Rgb colour, const std::string& what);

// Each channel of a widened 5-6-5 colour, as the png: display widens it.
bool OnLattice(Rgb p);

// A PNG whose header declares 20000 x 20000 RGB pixels, with the first
// row of them.
std::vector<std::uint8_t> BombPng();

// The message line `text` as the command prints it on this system.
std::string Said(const std::string& text);
