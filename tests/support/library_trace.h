// The library's call trace as tests expect it.
#pragma once

#include <string>
#include <vector>

// The seven lines a whole run on display 0 traces, in order: the count (one
// display), configure, open, set address, set frame start, draw and close.
const std::vector<std::string>& ShownTrace();
