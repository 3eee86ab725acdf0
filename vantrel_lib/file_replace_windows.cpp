// Replacing a file display's file on Windows. The new contents go to a
// file under a short hidden name in the target's folder, are flushed to the
// disk, and the file is then moved onto the target with replace-existing
// and write-through, so that a reader finds the old file or the new one.
// The draw holds its file open, sharing nothing but deletion (which the
// move needs), from its creation to the move; a hidden file that can be
// opened without sharing is one nobody holds: what a killed draw left, for
// the next draw in the folder to remove.
// rand_s is declared only on request, before the first C header.
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include <cwchar>
#include <string>
#include <string_view>

#include "complaint_text.h"
#include "file_replace.h"
#include "wide_path.h"

namespace {

// The same short hidden names as on Linux, whatever the target's length.
constexpr const wchar_t* kHiddenPrefix = L".vantrel.";
constexpr std::size_t kHiddenLetters = 8;
constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameAttempts = 100;

// The system's words for `error`, without the line end and full stop
// FormatMessage puts after them.
std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message =
      length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::string FileReason(const std::string& what, DWORD error) {
  return what + ": " + SystemMessage(error);
}

struct Target {
  std::string shown;       // the folder as a complaint names it; "." for none
  std::wstring path;       // extended when the hidden name beside it would be too long
  std::wstring directory;  // the path up to its name; empty for the current folder
};

// Splits after the last '\' or '/', or after a drive's "C:" (the current
// folder of that drive).
std::size_t NameStart(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos && path.size() >= 2 && path[1] == ':') {
    cut = 1;
  }
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// The folder a complaint names: without the final separator, but for a
// root ("\", "C:\"); "C:" for a drive's current folder, "." for this one.
std::string ShownFolder(const std::string& path, std::size_t name_start) {
  if (name_start == 0) {
    return ".";
  }
  const bool after_drive = name_start == 2 && path[1] == ':';
  const bool root = name_start == 1 || (name_start == 3 && path[1] == ':');
  return path.substr(0, after_drive || root ? name_start : name_start - 1);
}

bool SplitTarget(const std::string& path, Target& target) {
  const std::size_t name_start = NameStart(path);
  target.shown = ShownFolder(path, name_start);
  if (!WidePath(path, target.path, std::wcslen(kHiddenPrefix) + kHiddenLetters)) {
    return false;
  }
  const std::size_t cut = target.path.find_last_of(L"\\/");
  const bool drive_only =
      cut == std::wstring::npos && target.path.size() >= 2 && target.path[1] == L':';
  target.directory = cut != std::wstring::npos ? target.path.substr(0, cut + 1)
                     : drive_only              ? target.path.substr(0, 2)
                                               : std::wstring();
  return true;
}

std::string CannotCreate(const Target& target, DWORD error) {
  return FileReason("cannot create a file in " + Excerpt(target.shown), error);
}

// Random letters from the system; where it gives none, from the clock and
// the process id (a name taken already is simply tried again).
std::wstring HiddenName() {
  unsigned int random = 0;
  if (rand_s(&random) != 0) {
    random = static_cast<unsigned>(GetTickCount64()) ^ (GetCurrentProcessId() << 20U);
  }
  unsigned long long mixed = random;
  std::wstring name = kHiddenPrefix;
  for (std::size_t i = 0; i < kHiddenLetters; ++i) {
    mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
    name += kLetters[(mixed >> 33U) % (sizeof kLetters / sizeof kLetters[0] - 1)];
  }
  return name;
}

bool IsHiddenName(const std::wstring& name) {
  const std::wstring prefix = kHiddenPrefix;
  if (name.size() != prefix.size() + kHiddenLetters ||
      name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  return name.find_first_not_of(kLetters, prefix.size()) == std::wstring::npos;
}

// Deleted only when it can be opened sharing nothing: a draw at work holds
// its file open. A link is opened as itself, never followed.
void RemoveIfLeftover(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
}

// Removes the hidden files killed draws left in the folder: only plain
// files with the hidden names' form.
void RemoveLeftovers(const Target& target) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = target.directory + kHiddenPrefix + L"*";
  const HANDLE listing =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((found.dwFileAttributes & kNotPlain) == 0 && IsHiddenName(found.cFileName)) {
      RemoveIfLeftover(target.directory + found.cFileName);
    }
  } while (FindNextFileW(listing, &found) != FALSE);
  FindClose(listing);
}

// Creates a file under a new hidden name, held open; INVALID_HANDLE_VALUE
// with the system's error when it cannot.
HANDLE CreateHidden(const Target& target, std::wstring& hidden, DWORD& error) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    hidden = target.directory + HiddenName();
    const HANDLE file = CreateFileW(hidden.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    if (file != INVALID_HANDLE_VALUE ||
        (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
      return file;
    }
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD written = 0;
    if (WriteFile(file, data, chunk, &written, nullptr) == FALSE || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Marks the held file for deletion when its handle closes. Should that
// fail, the file is left as a killed draw's is, for the next draw to remove.
void DeleteOnClose(HANDLE file) {
  FILE_DISPOSITION_INFO dispose = {TRUE};
  SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
}

}  // namespace

// Windows has one way: the file is named from its creation (TemporaryWay
// does not change it). The new file gets the folder's inherited access,
// as any new file there.
bool ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t size,
                         std::string& reason, TemporaryWay /*way*/) {
  Target target;
  if (!SplitTarget(path, target)) {
    reason = "cannot create a file in " + Excerpt(target.shown) + ": the name is not UTF-8";
    return false;
  }
  RemoveLeftovers(target);
  std::wstring hidden;
  DWORD error = ERROR_SUCCESS;
  const HANDLE file = CreateHidden(target, hidden, error);
  if (file == INVALID_HANDLE_VALUE) {
    reason = CannotCreate(target, error);
    return false;
  }
  bool replaced = WriteAll(file, data, size) && FlushFileBuffers(file) != FALSE;
  if (!replaced) {
    error = GetLastError();
    DeleteOnClose(file);
    CloseHandle(file);
    reason = FileReason("cannot write the new file", error);
    return false;
  }
  replaced = MoveFileExW(hidden.c_str(), target.path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  if (!replaced) {
    error = GetLastError();
    DeleteOnClose(file);
  }
  CloseHandle(file);
  if (!replaced) {
    reason = FileReason("cannot put the new file in place", error);
  }
  return replaced;
}
