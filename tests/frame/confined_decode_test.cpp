// The decode in a confined child, as the parent sees it.
#include "confined_decode.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include "test_files.h"
#include "test_images.h"

namespace {

// Starts, finishes and releases one decode, keeping what the test looks at.
struct Finished {
  explicit Finished(const std::string& path) {
    started = StartConfinedDecode(path.c_str(), decode);
    child = decode.child;
    outcome = started == DecodeStart::Started ? FinishConfinedDecode(decode)
                                              : FrameOutcome::ImageNotLoadable;
  }
  ~Finished() { ReleaseConfinedDecode(decode); }
  ConfinedDecode decode;
  DecodeStart started = DecodeStart::DecoderNotStarted;
  pid_t child = 0;
  FrameOutcome outcome = FrameOutcome::ImageNotLoadable;
};

TEST(ConfinedDecode, HandsBackTheFrameTheChildMadeWithZerosBehindIt) {
  ScopedDir dir;
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
  ASSERT_TRUE(WritePng(dir.File("card.png"), card));
  Finished finished(dir.File("card.png"));
  ASSERT_EQ(finished.started, DecodeStart::Started);
  ASSERT_EQ(finished.outcome, FrameOutcome::FrameReady);
  const std::uint8_t* frame = finished.decode.frame;
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(std::vector<std::uint8_t>(frame, frame + kFrameBytes) == ExpectedFrame(card));
  const std::vector<std::uint8_t> zeros(kFrameBufferBytes - kFrameBytes, 0);
  EXPECT_EQ(std::memcmp(frame + kFrameBytes, zeros.data(), zeros.size()), 0);
  ASSERT_GT(finished.child, 0);
  ReleaseConfinedDecode(finished.decode);
  EXPECT_EQ(finished.decode.frame, nullptr);
  EXPECT_EQ(finished.decode.child, 0);
  EXPECT_EQ(kill(finished.child, 0), -1) << "the decoding child is reaped with the frame";
}

TEST(ConfinedDecode, PassesEveryOtherOutcomeOnAndReapsTheChild) {
  ScopedDir dir;
  ASSERT_TRUE(WritePpm(dir.File("wide.ppm"), MakeTestCard(481, 272)));
  struct Case {
    std::string path;
    FrameOutcome outcome;
  };
  for (const Case& c : {Case{dir.File("wide.ppm"), FrameOutcome::ImageWrongSize},
                        Case{dir.File("missing.png"), FrameOutcome::ImageNotLoadable}}) {
    Finished finished(c.path);
    EXPECT_EQ(finished.outcome, c.outcome) << c.path;
    ReleaseConfinedDecode(finished.decode);
    EXPECT_EQ(kill(finished.child, 0), -1);
  }
}

TEST(ConfinedDecode, ReleaseOfAnEmptyRecordDoesNothingAndLeavesItEmpty) {
  ConfinedDecode empty;
  ReleaseConfinedDecode(empty);
  ReleaseConfinedDecode(empty);
  EXPECT_EQ(empty.frame, nullptr);
  EXPECT_EQ(empty.child, 0);
  EXPECT_EQ(empty.report, -1);
}

}  // namespace
