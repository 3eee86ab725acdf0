// vantrel_prepare's command line: options, then the input and output files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dither.h"
#include "picture_fit.h"

struct PrepareOptions {
  FitRequest request;
  DitherMode dither = DitherMode::FloydSteinberg;
  std::string input;
  std::string output;
};

enum class CommandLine {
  Run,   // `options` is complete
  Help,  // --help: say how to use it, and do nothing else
  Bad,   // `problem` says what is wrong, in one line
};

// Reads the arguments after the program's name. Options come first, each
// at most once; "--" ends them, so that a file name may begin with "-".
CommandLine ParseCommandLine(const std::vector<std::string_view>& args, PrepareOptions& options,
                             std::string& problem);

// The usage text, lines ending in line feeds.
const char* UsageText();
