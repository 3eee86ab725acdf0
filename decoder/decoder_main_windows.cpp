// vantrel_decoder: decodes one picture for vantrel_showimage or fits one
// for vantrel_prepare, which start it confined and read its outcome from
// the exit code. It runs only the tasks of this table, chosen by name on
// its command line.
#include <iterator>

#include "decoder_process_windows.h"
#include "fit_task.h"
#include "frame_decode.h"

namespace {

constexpr DecoderTaskEntry kTasks[] = {
    {BuiltInTask::DecodeFrame, DecodeFrame},
    {BuiltInTask::FitRequestedPicture, FitRequestedPicture, LoadFitLibraries},
};

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  return static_cast<int>(RunDecoder(argc, argv, kTasks, std::size(kTasks)));
}
