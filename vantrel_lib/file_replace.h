// Replaces a file's contents in one step: a reader finds the old file or
// the new one, never part of one, and a failure leaves the old file as it
// was and no other file behind; a killed process leaves the old file whole
// and at most one hidden file, which the next draw in that folder removes.
// file_replace_linux.cpp renames a new file onto the target;
// file_replace_windows.cpp moves one onto it (replace-existing,
// write-through), the path taken as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How the new contents are written before they take the target's name.
// Unnamed: a file with no name until complete (O_TMPFILE), then linked under
// a short hidden name and renamed onto the target; where the file system
// cannot make one, the Named way. Named: a file created under a short
// hidden name from the start. A hidden file a killed draw left behind is
// removed by the next draw in that directory. Windows has the Named way only.
enum class TemporaryWay { Unnamed, Named };

// Writes `size` bytes to a new file in the directory of `path`, then renames
// it onto `path` (a symlink there is replaced, its target left alone). The
// new file keeps the replaced file's permissions when that is a regular file
// of this user, and is otherwise created 0644 before the umask (on Windows
// it has the access the folder gives new files). On failure
// removes what it made, leaves `path` untouched and sets `reason` to one
// line with the system's reason.
bool ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t size,
                         std::string& reason, TemporaryWay way = TemporaryWay::Unnamed);
