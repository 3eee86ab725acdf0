// Display access against an in-process fake of the device library's seven
// functions, which records every call with its arguments.
#include "display_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The defaults let a run succeed: one display, and an Open that answers 1. A test changes only the
// answer it is about.
struct FakeLibrary {
  std::int32_t count = 1;
  std::int32_t open_answer = 1;
  const void* config = nullptr;  // the storage the tool handed over
  std::vector<std::string> calls;
};
// Global because the library's functions are plain C calls with no place for a test's own pointer.
FakeLibrary fake;

// Compares addresses, not contents, so a copy of the configuration handed to the library would be
// logged as "other".
std::string Cfg(const void* config) { return config == fake.config ? "cfg" : "other"; }

}  // namespace

extern "C" {
// C linkage gives these definitions the unmangled names, under which the tool's calls link to
// them.
std::int32_t VANTREL_GetNumberOfDisplays(void) {
  fake.calls.push_back("GetNumberOfDisplays()");
  return fake.count;
}
std::int32_t VANTREL_GetDisplayConfiguration(std::int32_t index, void* config) {
  fake.calls.push_back("GetDisplayConfiguration(" + std::to_string(index) + ", " + Cfg(config) +
                       ")");
  return 0;
}
std::int32_t VANTREL_Open(void* config, std::int32_t mode) {
  fake.calls.push_back("Open(" + Cfg(config) + ", " + std::to_string(mode) + ")");
  return fake.open_answer;
}
std::int32_t VANTREL_SetAddress(void* config, std::int32_t address) {
  fake.calls.push_back("SetAddress(" + Cfg(config) + ", " + std::to_string(address) + ")");
  return -1;  // ignored by the tool
}
std::int32_t VANTREL_SetFrameStartAddress(void* config, std::int32_t address) {
  fake.calls.push_back("SetFrameStartAddress(" + Cfg(config) + ", " + std::to_string(address) +
                       ")");
  // A failure answer here, as from the other calls after Open, shows that the run goes on to its
  // end regardless.
  return -1;
}
std::int32_t VANTREL_DrawFullScreen(void* config, const void* frame) {
  fake.calls.push_back("DrawFullScreen(" + Cfg(config) + ", " + (frame ? "frame" : "NULL") + ")");
  return -1;
}
std::int32_t VANTREL_Close(void* config) {
  fake.calls.push_back("Close(" + Cfg(config) + ")");
  return -1;
}
}

namespace {

class DisplayAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log and answers outlive a test, so each one starts from the defaults. The address is set
    // after the reset, which would otherwise clear it.
    fake = FakeLibrary{};
    fake.config = config.storage;
  }
  DisplayConfiguration config{};
};

// The device's own figures, written out: the header's own checks compare
// with its constant, which would follow a wrong edit of that constant.
static_assert(sizeof(DisplayConfiguration) == 68, "the device's record is 68 bytes");
static_assert(alignof(DisplayConfiguration) == 4, "the device's record is 4-byte aligned");

TEST_F(DisplayAccess, StorageIsTheLibrarysSizeAndAlignment) {
  EXPECT_EQ(sizeof(DisplayConfiguration), 68u);
  EXPECT_EQ(alignof(DisplayConfiguration), 4u);
}

TEST_F(DisplayAccess, AWholeRunCallsTheSevenInOrderWithZeros) {
  // One byte will do, since the fake looks only at whether the pointer is null.
  const std::uint8_t frame[1] = {};
  ASSERT_TRUE(FindFirstDisplay(config));
  ASSERT_EQ(OpenFirstDisplay(config), OpenOutcome::Opened);
  ShowFrame(config, frame);
  CloseDisplay(config);
  // The whole log is compared, so an extra, missing or swapped call fails as much as a wrong
  // argument.
  const std::vector<std::string> expected = {"GetNumberOfDisplays()",
                                             "GetDisplayConfiguration(0, cfg)",
                                             "Open(cfg, 0)",
                                             "SetAddress(cfg, 0)",
                                             "SetFrameStartAddress(cfg, 0)",
                                             "DrawFullScreen(cfg, frame)",
                                             "Close(cfg)"};
  EXPECT_EQ(fake.calls, expected);
}

TEST_F(DisplayAccess, OnlyDisplayZeroIsConfiguredWhenThereAreSeveral) {
  fake.count = 3;
  EXPECT_TRUE(FindFirstDisplay(config));
  // Entry 0 is the count query, so entry 1 is the first configuration call; at() throws if it was
  // never made.
  EXPECT_EQ(fake.calls.at(1), "GetDisplayConfiguration(0, cfg)");
}

TEST_F(DisplayAccess, ACountBelowOneIsNoDisplayAndNothingElseIsCalled) {
  // The negative counts catch a check for zero alone, and INT32_MIN is the far end of the range.
  for (std::int32_t count : {0, -1, INT32_MIN}) {
    // The log grows across rounds, so without this the second round would see two count queries.
    fake.calls.clear();
    fake.count = count;
    EXPECT_FALSE(FindFirstDisplay(config)) << count;
    EXPECT_EQ(fake.calls, std::vector<std::string>{"GetNumberOfDisplays()"}) << count;
  }
}

TEST_F(DisplayAccess, AnyOpenAnswerButOneIsAFailedOpen) {
  // 2 and INT32_MAX catch a check for any positive answer, and -1 one for any answer but zero.
  for (std::int32_t answer : {0, 2, -1, INT32_MAX}) {
    fake.calls.clear();
    fake.open_answer = answer;
    ASSERT_TRUE(FindFirstDisplay(config));
    EXPECT_EQ(OpenFirstDisplay(config), OpenOutcome::OpenFailed) << answer;
    // The three are the count, the configuration and Open itself: after a refused Open no address
    // is set and Close is not called.
    EXPECT_EQ(fake.calls.size(), 3u) << answer;
  }
}

}  // namespace
