// The system calls a decoding child keeps once it holds only its picture
// and its report: a seccomp allow-list whose default action kills the
// process. Measured over every format the tests make (see the README).
#pragma once

// Loads the filter into the calling thread and every thread it starts;
// false when it could not be made or loaded, and then nothing is loaded.
bool ApplyDecoderFilter(int picture, int report);
