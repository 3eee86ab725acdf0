/*
 * Turns the argument list into PrepareOptions or a one-line problem. ParseCommandLine sorts each
 * argument into file name, end marker, help or option; FindOption matches an option by its prefix,
 * and SetOption hands the rest to the parser for that value. Parsing stops at the first bad
 * argument, and by then `options` may already hold values from earlier ones, so it is to be used
 * only after Run.
 */
#include "prepare_options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace {

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kHelp = "--help";
constexpr std::size_t kColourDigits = 6;
constexpr int kHexBase = 16;

constexpr const char* kUsage =
    "Usage: vantrel_prepare [OPTIONS] INPUT OUTPUT\n"
    "Makes OUTPUT, a 480 x 272 PNG in the display's 5-6-5 colours, from any picture.\n"
    "  --fit=contain|cover|stretch     whole picture with bars (default), filled, or stretched\n"
    "  --background=RRGGBB             colour of bars and transparency (default 000000)\n"
    "  --rotate=0|90|180|270           turn for a display entry with the same rotate= (default 0)\n"
    "  --dither=floyd-steinberg|none   error diffusion (default) or nearest colour\n";

enum class OptionName { Fit, Background, Rotate, Dither };
constexpr std::size_t kOptionCount = 4;

struct OptionSpelling {
  std::string_view prefix;
  OptionName name;
};
// An entry's position here is also its index in ParseCommandLine's `seen`, so kOptionCount has to
// grow with the table.
constexpr std::array<OptionSpelling, kOptionCount> kOptions = {{
    {"--fit=", OptionName::Fit},
    {"--background=", OptionName::Background},
    {"--rotate=", OptionName::Rotate},
    {"--dither=", OptionName::Dither},
}};

std::optional<FitMode> ParseFit(std::string_view text) {
  if (text == "contain") return FitMode::Contain;
  if (text == "cover") return FitMode::Cover;
  if (text == "stretch") return FitMode::Stretch;
  return std::nullopt;
}

std::optional<DitherMode> ParseDither(std::string_view text) {
  if (text == "floyd-steinberg") return DitherMode::FloydSteinberg;
  if (text == "none") return DitherMode::None;
  return std::nullopt;
}

// Returns -1 for a character that is no hex digit, which ParseColour tests before combining
// digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Background> ParseColour(std::string_view text) {
  if (text.size() != kColourDigits) {
    return std::nullopt;
  }
  std::uint8_t channels[3] = {0, 0, 0};
  // Two digits make one channel: "ff8000" gives 15 * 16 + 15 = 255, then 128, then 0. The length
  // test above keeps `i + 1` inside the text.
  for (std::size_t i = 0; i < kColourDigits; i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    channels[i / 2] = static_cast<std::uint8_t>(high * kHexBase + low);
  }
  return Background{channels[0], channels[1], channels[2]};
}

// Sets one option from its value; false when the value is not one it takes.
bool SetOption(OptionName name, std::string_view value, PrepareOptions& options) {
  switch (name) {
    case OptionName::Fit: {
      const auto fit = ParseFit(value);
      // A value that does not parse leaves the earlier setting in place, here and in the cases
      // below.
      options.request.fit = fit.value_or(options.request.fit);
      return fit.has_value();
    }
    case OptionName::Background: {
      const auto colour = ParseColour(value);
      options.request.background = colour.value_or(options.request.background);
      return colour.has_value();
    }
    case OptionName::Rotate: {
      const auto rotation = ParseRotation(value);
      options.request.rotate = rotation.value_or(options.request.rotate);
      return rotation.has_value();
    }
    case OptionName::Dither: {
      const auto dither = ParseDither(value);
      options.dither = dither.value_or(options.dither);
      return dither.has_value();
    }
  }
  return false;
}

const OptionSpelling* FindOption(std::string_view arg) {
  const auto* found = std::find_if(
      kOptions.begin(), kOptions.end(),
      [arg](const OptionSpelling& o) { return arg.substr(0, o.prefix.size()) == o.prefix; });
  return found == kOptions.end() ? nullptr : found;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& args, PrepareOptions& options,
                             std::string& problem) {
  std::array<bool, kOptionCount> seen{};
  std::vector<std::string_view> files;
  bool options_ended = false;
  for (std::string_view arg : args) {
    // A lone "-" and an empty argument count as file names. A file name does not end the options,
    // so an option between or after the two files is still read.
    if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
      continue;
    }
    if (arg == kEndOfOptions) {
      options_ended = true;
      continue;
    }
    // Help wins over whatever follows it, but a bad argument before it is reported first.
    if (arg == kHelp) {
      return CommandLine::Help;
    }
    const OptionSpelling* option = FindOption(arg);
    if (option == nullptr) {
      problem = "unknown option " + Quoted(arg);
      return CommandLine::Bad;
    }
    const auto index = static_cast<std::size_t>(option - kOptions.data());
    if (seen[index]) {
      problem =
          "option " + Quoted(option->prefix.substr(0, option->prefix.size() - 1)) + " given twice";
      return CommandLine::Bad;
    }
    seen[index] = true;
    // "--fit=" with nothing after it passes an empty value, which the parser refuses, so it is
    // reported as a bad value and not as unknown.
    if (!SetOption(option->name, arg.substr(option->prefix.size()), options)) {
      problem = "bad value in " + Quoted(arg);
      return CommandLine::Bad;
    }
  }
  // Counted only after the loop, so a faulty option is reported ahead of a wrong number of files.
  if (files.size() != 2) {
    problem = files.size() < 2 ? "give an input and an output file" : "too many file names";
    return CommandLine::Bad;
  }
  options.input = std::string(files[0]);
  options.output = std::string(files[1]);
  return CommandLine::Run;
}

const char* UsageText() { return kUsage; }
