// vantrel_prepare: makes the 480 x 272 picture the display shows best from
// any picture. Every message of the command is printed here and nowhere else.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "complaint_text.h"
#include "dither.h"
#include "error_reports.h"
#include "frame_layout.h"
#include "picture_fit.h"
#include "prepare_decode.h"
#include "prepare_options.h"
#include "prepared_block.h"
#include "prepared_output.h"
#include "standard_streams.h"

namespace {

constexpr std::string_view kProgram = "vantrel_prepare: ";
// The limit is divided by this in whole numbers for the message, so a fraction is dropped:
// 2,500,000 pixels would read as 2 megapixels.
constexpr unsigned long long kMegapixel = 1000ULL * 1000;

enum ExitStatus {
  ExitWritten = 0,
  ExitFailed = 1,
  ExitUsage = 2,
};

void Complain(const std::string& message) {
  std::fputs(ComplaintLine(kProgram, message).c_str(), stderr);
}

// Has no default label, so that a compiler can warn when an outcome is added without a message.
// Fitted is listed only for completeness, as Prepare asks for a message only after a failure.
std::string DecodeFailure(PrepareDecode outcome, const std::string& input) {
  switch (outcome) {
    case PrepareDecode::NotFitted:
      return "cannot fit " + QuotedExcerpt(input) + ": FreeImage could not convert or resample it";
    case PrepareDecode::TooLarge:
      return "cannot fit " + QuotedExcerpt(input) + ": it has more than " +
             std::to_string(kMostPixels / kMegapixel) + " megapixels";
    case PrepareDecode::DecoderNotStarted:
      return "cannot start the picture decoder";
    case PrepareDecode::BlockNotAllocated:
      return "cannot allocate the block to share with the picture decoder";
    case PrepareDecode::NotLoadable:
    case PrepareDecode::Fitted:
      break;
  }
  return "cannot read " + QuotedExcerpt(input) + " as a picture";
}

// Works in three steps: the decoder fills `prepared`, ReduceTo565 turns that into the panel's
// frame, and the frame is written as a PNG. The output is not written until the first two are
// done, so a picture that cannot be read leaves an existing output file alone.
int Prepare(const PrepareOptions& options) {
  std::vector<std::uint8_t> prepared(kPreparedBytes);
  const PrepareDecode decoded =
      DecodePrepared(options.input.c_str(), options.request, prepared.data());
  if (decoded != PrepareDecode::Fitted) {
    Complain(DecodeFailure(decoded, options.input));
    return ExitFailed;
  }
  std::vector<std::uint8_t> frame(kFrameBytes);
  ReduceTo565(prepared.data(), options.dither, frame.data());
  std::string reason;
  if (!WritePreparedPng(options.output, frame.data(), reason)) {
    Complain("cannot write " + QuotedExcerpt(options.output) + ": " + reason);
    return ExitFailed;
  }
  return ExitWritten;
}

}  // namespace

int main(int argc, char** argv) {
  QuietErrorReports();
  // A closed standard error would otherwise be the next file opened: the
  // output's, which a complaint would then be written into.
  if (!OpenStandardDescriptors()) {
    // Ends without a message, since standard error may be the very stream that could not be
    // opened.
    return ExitFailed;
  }
  // With argc 0 there is no program name to skip, and the range is empty instead of starting past
  // its end. The views point into argv, which lasts as long as main.
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  PrepareOptions options;
  std::string problem;
  switch (ParseCommandLine(args, options, problem)) {
    case CommandLine::Help: {
      std::fputs(UsageText(), stdout);
      std::string reason;
      // Text from fputs may still sit in the stream's buffer, so a full disk or closed pipe may
      // show only once the output is finished.
      if (!FinishStandardOutput(reason)) {
        Complain("cannot write to standard output: " + reason);
        return ExitFailed;
      }
      return ExitWritten;
    }
    case CommandLine::Bad:
      Complain(problem);
      // Goes to standard error, unlike the help that was asked for, so that it does not mix with
      // output a caller captures.
      std::fputs(UsageText(), stderr);
      return ExitUsage;
    case CommandLine::Run:
      break;
  }
  return Prepare(options);
}
