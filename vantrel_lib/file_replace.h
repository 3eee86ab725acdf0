// Replaces a file's contents in one step: a reader finds the old file or
// the new one, never part of one, and a failure or a killed process leaves
// the old file as it was and no other file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How the new contents are written before they take the target's name.
// Unnamed: a file with no name until complete (O_TMPFILE), then linked under
// a short hidden name and renamed onto the target; where the file system
// cannot make one, the Named way. Named: a file created under a short
// hidden name from the start. A hidden file a killed draw left behind is
// removed by the next draw in that directory.
enum class TemporaryWay { Unnamed, Named };

// Writes `size` bytes to a new file in the directory of `path`, then renames
// it onto `path` (a symlink there is replaced, its target left alone). The
// new file keeps the replaced file's permissions when that is a regular file
// of this user, and is otherwise created 0644 before the umask. On failure
// removes what it made, leaves `path` untouched and sets `reason` to one
// line with the system's reason.
bool ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t size,
                         std::string& reason, TemporaryWay way = TemporaryWay::Unnamed);
