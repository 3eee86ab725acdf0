// Reads the VANTREL_DISPLAYS setting into the displays the library offers:
// entries separated by ';' (display 0 first), each KIND:TARGET followed by
// optional ,NAME=VALUE options. Empty entries are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "display_kind.h"

// The environment variable that holds the list; unset, the library scans.
constexpr const char* kDisplaysSetting = "VANTREL_DISPLAYS";

enum class ListOutcome { Read, Malformed };

// Reads `text` into `displays`. On Malformed, `displays` is empty and
// `problem` says in one line which entry could not be read and why, quoting
// at most the first kQuotedBytes bytes of any part of the setting.
ListOutcome ReadDisplayList(std::string_view text, std::vector<DisplayEntry>& displays,
                            std::string& problem);
