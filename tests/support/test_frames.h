// Frames for tests, benchmarks and fuzz targets: the 5-6-5 word of a colour
// and its channels widened back, frames drawn from a colour function or
// from reproducible random bytes, all stored low byte first.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct Rgb {
  std::uint8_t r, g, b;
};

// The 5-6-5 word of a colour as FreeImage reduces it: each channel truncated.
std::uint16_t To565(Rgb colour);
// The channels of a 5-6-5 word: red in its top 5 bits, green in the middle 6,
// blue in the low 5.
unsigned Red565(std::uint16_t word);
unsigned Green565(std::uint16_t word);
unsigned Blue565(std::uint16_t word);
// A channel of `bits` bits widened to 8, its top bits repeated below it.
std::uint8_t Widen(unsigned value, int bits);
// A 5-6-5 word widened to 8 bits a channel, as the PNG display stores it.
Rgb Widen565(std::uint16_t word);

// The word of pixel (x, y) of a frame, read low byte first by the test's own
// arithmetic, not the library's.
std::uint16_t WordAt(const std::vector<std::uint8_t>& frame, int x, int y);

// A frame block (kFrameBufferBytes) whose pixel (x, y) is `colour(x, y)`;
// the bytes behind the frame are `tail`.
std::vector<std::uint8_t> MakeFrame(const std::function<std::uint16_t(int x, int y)>& colour,
                                    std::uint8_t tail = 0);
// A frame block of reproducible random bytes.
std::vector<std::uint8_t> RandomFrame(unsigned seed);
