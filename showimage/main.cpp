// vantrel_showimage: shows one 480 x 272 picture on the first display.
// The run is one fixed sequence: command line, display, frame, display,
// release. Every message of the tool is printed here and nowhere else.
#include <cstdio>
#include <cstring>
#include <string>

#include "display_access.h"
#include "error_reports.h"
#include "frame_builder.h"
#include "run_signals.h"
#include "standard_streams.h"

namespace {

constexpr std::size_t kPathBufferBytes = 1024;

enum ExitStatus {
  ExitShown = 0,   // the frame went to a display that opened
  ExitFailed = 1,  // any failure after the path was accepted
  ExitUsage = 2,   // no path, or a path too long
};

void PrintUsage() {
  std::printf("Give the file name as a parameter.\n");
  std::printf("Example: vantrel_showimage myimage.bmp\n");
}

void PrintFrameFailure(FrameOutcome outcome) {
  switch (outcome) {
    case FrameOutcome::ImageNotLoadable:
      std::printf("NULL dib?\n");
      break;
    case FrameOutcome::ImageWrongSize:
      std::printf("Image size needs to be 480 x 272 pixels");
      break;
    case FrameOutcome::ImageNotConvertible:
      std::printf("Unable to convert image to 16-bit 5-6-5\n");
      break;
    case FrameOutcome::FrameReady:
      break;
  }
}

void PrintStartFailure(DecodeStart start) {
  switch (start) {
    case DecodeStart::FrameNotAllocated:
      std::printf("Unable to allocate the frame buffer\n");
      break;
    case DecodeStart::DecoderNotStarted:
      std::printf("Unable to start the picture decoder\n");
      break;
    case DecodeStart::Started:
      break;
  }
}

void PrintOpenFailure(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::NoDisplay:
      std::printf("No displays found\n\r");
      break;
    case OpenOutcome::OpenFailed:
      std::printf("Unable to open display\n\r");  // reported; the run goes on
      break;
    case OpenOutcome::Opened:
      break;
  }
}

// The preparation's answer, with its failure printed; true for a frame. A
// run interrupted by a signal says nothing of a decode it gave up on.
bool FrameDecoded(DecodeStart start, PreparedFrame& prepared, const RunSignals& signals) {
  if (start != DecodeStart::Started) {
    PrintStartFailure(start);
    return false;
  }
  const FrameOutcome outcome = PrepareFrame(prepared, signals.ready);
  if (prepared.interrupted) {
    return false;
  }
  PrintFrameFailure(outcome);
  return outcome == FrameOutcome::FrameReady;
}

ExitStatus Run(int argc, char* argv[], const RunSignals& signals) {
  if (argc <= 1) {
    PrintUsage();
    return ExitUsage;
  }
  if (std::strlen(argv[1]) >= kPathBufferBytes) {
    std::printf("File name is too long (at most 1023 bytes)\n");
    return ExitUsage;
  }
  char path[kPathBufferBytes];
  // Zero-fills every byte behind the text; the length check above leaves
  // room for at least one terminating zero.
  std::strncpy(path, argv[1], kPathBufferBytes - 1);
  path[kPathBufferBytes - 1] = '\0';
  std::printf("Showing file: %s\n", path);

  DisplayConfiguration config;
  if (!FindFirstDisplay(config)) {
    PrintOpenFailure(OpenOutcome::NoDisplay);
    return ExitFailed;
  }
  // The decoder starts before the display opens, so that it never holds
  // the display, and decodes while the display opens.
  PreparedFrame prepared;
  const DecodeStart started = StartPrepareFrame(path, prepared);
  const OpenOutcome opened = OpenFirstDisplay(config);
  PrintOpenFailure(opened);
  const bool decoded = FrameDecoded(started, prepared, signals);
  if (decoded) {
    ShowFrame(config, prepared.frame);
  }
  // The display is closed before the frame is given back.
  CloseDisplay(config);
  ReleaseFrame(prepared);
  return opened == OpenOutcome::Opened && decoded ? ExitShown : ExitFailed;
}

}  // namespace

int main(int argc, char* argv[]) {
  QuietErrorReports();
  if (!OpenStandardDescriptors()) {
    return ExitFailed;
  }
  // Held for the whole run: a signal ends the decoder and the run early, but
  // only once the display is closed and the output written.
  RunSignals signals;
  HoldRunSignals(signals);
  int status = Run(argc, argv, signals);
  std::string reason;
  if (!FinishStandardOutput(reason)) {
    std::fprintf(stderr, "vantrel_showimage: cannot write to standard output: %s\n",
                 reason.c_str());
    status = ExitFailed;
  }
  if (const int signal = PendingRunSignal(signals)) {
    EndBySignal(signal);
  }
  return status;
}
