// The library's paths on Windows: UTF-8 turned into the system's wide
// strings, and paths past the usual limit turned full and extended, which
// Wine does not need (it has no such limit) but Windows does.
#include <gtest/gtest.h>

#include <string>

#include "wide_path.h"

namespace {

const std::string kLongName(300, 'n');
const std::wstring kWideLongName(300, L'n');

struct PathCase {
  std::string written;
  std::size_t room;
  std::wstring wide;
};

const PathCase kPathCases[] = {
    {"C:\\panel\\out.png", 0, L"C:\\panel\\out.png"},
    {"relative/out.png", 0, L"relative/out.png"},
    {"C:/panel/" + kLongName, 0, L"\\\\?\\C:\\panel\\" + kWideLongName},
    {"C:\\panel\\.\\x\\..\\" + kLongName, 0, L"\\\\?\\C:\\panel\\" + kWideLongName},
    {"\\\\server\\share\\" + kLongName, 0, L"\\\\?\\UNC\\server\\share\\" + kWideLongName},
    {"\\\\?\\C:\\" + kLongName, 0, L"\\\\?\\C:\\" + kWideLongName},
    {"\\\\.\\pipe\\" + kLongName, 0, L"\\\\.\\pipe\\" + kWideLongName},
    // Short enough alone, too long with the room asked for after it.
    {"C:\\" + std::string(230, 'n'), 0, L"C:\\" + std::wstring(230, L'n')},
    {"C:\\" + std::string(230, 'n'), 17, L"\\\\?\\C:\\" + std::wstring(230, L'n')},
    {"\xce\xa9.png", 0, L"\x03a9.png"},
    {"", 0, L""},
};

TEST(WidePathTest, LongPathsBecomeFullAndExtendedAndShortOnesStayAsWritten) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.written.substr(0, 40) + " room " + std::to_string(c.room));
    std::wstring wide;
    ASSERT_TRUE(WidePath(c.written, wide, c.room));
    EXPECT_TRUE(wide == c.wide);
  }
}

TEST(WidePathTest, TextThatIsNotUtf8OrHoldsANulIsRefused) {
  for (const std::string& written : {std::string("bad\xff.png"), std::string("a\0b", 3)}) {
    std::wstring wide;
    EXPECT_FALSE(WidePath(written, wide));
  }
}

}  // namespace
