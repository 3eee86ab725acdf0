/*
 * Holds the expected trace as fixed text, with the words cfg and frame where addresses would
 * differ between runs.
 */
#include "library_trace.h"

// Built on the first call; the reference stays valid until the program ends.
const std::vector<std::string>& ShownTrace() {
  static const std::vector<std::string> trace = {"VANTREL_GetNumberOfDisplays() = 1",
                                                 "VANTREL_GetDisplayConfiguration(0, cfg) = 0",
                                                 "VANTREL_Open(cfg, 0) = 1",
                                                 "VANTREL_SetAddress(cfg, 0) = 0",
                                                 "VANTREL_SetFrameStartAddress(cfg, 0) = 0",
                                                 "VANTREL_DrawFullScreen(cfg, frame) = 0",
                                                 "VANTREL_Close(cfg) = 0"};
  return trace;
}
