// The decode in a confined child, as the parent sees it.
#include "confined_decode.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "test_files.h"
#include "test_images.h"

namespace {

TEST(ConfinedDecode, HandsBackTheFrameTheChildMadeWithoutItsBitmaps) {
  ScopedDir dir;
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
  ASSERT_TRUE(WritePng(dir.File("card.png"), card));
  PreparedFrame prepared = PrepareFrameConfined(dir.File("card.png").c_str());
  ASSERT_EQ(prepared.outcome, FrameOutcome::FrameReady);
  EXPECT_EQ(prepared.loaded, nullptr);
  EXPECT_EQ(prepared.converted, nullptr);
  ASSERT_NE(prepared.frame, nullptr);
  EXPECT_TRUE(std::vector<std::uint8_t>(prepared.frame, prepared.frame + kFrameBytes) ==
              ExpectedFrame(card));
  const int decoder = prepared.decoder;
  ASSERT_GT(decoder, 0);
  ReleaseFrame(prepared);
  EXPECT_EQ(prepared.frame, nullptr);
  EXPECT_EQ(kill(decoder, 0), -1) << "the decoding child is reaped with the frame";
}

TEST(ConfinedDecode, PassesEveryOtherOutcomeOnWithNothingHeld) {
  ScopedDir dir;
  ASSERT_TRUE(WritePpm(dir.File("wide.ppm"), MakeTestCard(481, 272)));
  struct Case {
    std::string path;
    FrameOutcome outcome;
  };
  for (const Case& c : {Case{dir.File("wide.ppm"), FrameOutcome::ImageWrongSize},
                        Case{dir.File("missing.png"), FrameOutcome::ImageNotLoadable}}) {
    PreparedFrame prepared = PrepareFrameConfined(c.path.c_str());
    EXPECT_EQ(prepared.outcome, c.outcome) << c.path;
    EXPECT_EQ(prepared.loaded, nullptr);
    EXPECT_EQ(prepared.frame, nullptr);
    const int decoder = prepared.decoder;
    ReleaseFrame(prepared);
    EXPECT_EQ(kill(decoder, 0), -1);
  }
}

}  // namespace
