// The DRM kind's device-free decisions, as tables: connector and mode,
// CRTC, pixel format fallback and its widening, how the kernel's refusals
// are read, and what closing leaves on the glass.
#include "drm_choice.h"

#include <drm_fourcc.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_layout.h"

namespace {

const DrmModeInfo kFrame = {480, 272, false};
const DrmModeInfo kFramePreferred = {480, 272, true};
const DrmModeInfo kVga = {640, 480, true};
const DrmModeInfo kTall = {480, 800, false};     // right width, wrong height
const DrmModeInfo kWide = {800, 272, false};     // right height, wrong width
const DrmModeInfo kPortrait = {272, 480, true};  // a panel mounted turned

DrmConnectorInfo Connector(const char* name, bool connected, std::vector<DrmModeInfo> modes) {
  return {name, connected, std::move(modes)};
}

struct OutputCase {
  const char* name;
  std::vector<DrmConnectorInfo> connectors;
  const char* wanted;
  DrmChoiceOutcome outcome;
  std::size_t connector, mode;  // when Chosen
  const char* reason;           // when not
  Rotation rotation = Rotation::Deg0;
};

const OutputCase kOutputCases[] = {
    {"FirstConnectedWithTheFrameSize",
     {Connector("VGA-1", true, {kVga}), Connector("HDMI-A-1", false, {kFrame}),
      Connector("DSI-1", true, {kTall, kWide, kFrame}), Connector("DSI-2", true, {kFrame})},
     "",
     DrmChoiceOutcome::Chosen,
     2,
     2,
     ""},
    {"PreferredFrameModeOverAnEarlierOne",
     {Connector("DPI-1", true, {kVga, kFrame, kFramePreferred})},
     "",
     DrmChoiceOutcome::Chosen,
     0,
     2,
     ""},
    {"NoneConnected",
     {Connector("VGA-1", false, {kFrame})},
     "",
     DrmChoiceOutcome::NoneConnected,
     0,
     0,
     "no connector connected"},
    {"NoConnectorsAtAll", {}, "", DrmChoiceOutcome::NoneConnected, 0, 0, "no connector connected"},
    {"ConnectedButNotTheFrameSize",
     {Connector("VGA-1", true, {kVga, kTall, kWide}), Connector("DSI-1", false, {kFrame})},
     "",
     DrmChoiceOutcome::NoFrameMode,
     0,
     0,
     "not 480x272"},
    {"NamedOverTheDefault",
     {Connector("DSI-1", true, {kFrame}), Connector("VGA-1", true, {kVga, kFrame})},
     "VGA-1",
     DrmChoiceOutcome::Chosen,
     1,
     1,
     ""},
    {"NamedButAbsent",
     {Connector("VGA-1", true, {kFrame}), Connector("DSI-1", true, {kFrame})},
     "VGA-2",
     DrmChoiceOutcome::NoSuchConnector,
     0,
     0,
     "no connector VGA-2 (the card has VGA-1 DSI-1)"},
    {"NamedButNotConnected",
     {Connector("VGA-1", false, {kFrame})},
     "VGA-1",
     DrmChoiceOutcome::NotConnected,
     0,
     0,
     "connector VGA-1 is not connected"},
    {"NamedWithoutTheFrameSize",
     {Connector("VGA-1", true, {kVga}), Connector("DSI-1", true, {kFrame})},
     "VGA-1",
     DrmChoiceOutcome::NoFrameMode,
     0,
     0,
     "connector VGA-1 does not list 480x272"},
    // Turned a quarter the frame needs the connector's 272x480 mode; the
    // unturned choice never guesses a rotation, it only names the one that fits.
    {"QuarterTurnTakesTheFirstWithTheTurnedSize",
     {Connector("VGA-1", true, {kFrame}), Connector("Virtual-1", true, {kVga, kPortrait})},
     "",
     DrmChoiceOutcome::Chosen,
     1,
     1,
     "",
     Rotation::Deg90},
    {"HalfTurnKeepsTheUnturnedSize",
     {Connector("DPI-1", true, {kPortrait, kFrame})},
     "",
     DrmChoiceOutcome::Chosen,
     0,
     1,
     "",
     Rotation::Deg180},
    {"NamedQuarterTurn",
     {Connector("VGA-1", true, {kFrame}), Connector("Virtual-1", true, {kPortrait})},
     "Virtual-1",
     DrmChoiceOutcome::Chosen,
     1,
     0,
     "",
     Rotation::Deg270},
    {"UnturnedOnAPortraitPanelNamesTheRotations",
     {Connector("VGA-1", true, {kVga}), Connector("Virtual-1", true, {kVga, kPortrait})},
     "",
     DrmChoiceOutcome::NoFrameMode,
     0,
     0,
     "not 480x272; rotate=90 or rotate=270 turns the frame to fit"},
    {"NamedUnturnedOnAPortraitPanel",
     {Connector("Virtual-1", true, {kPortrait})},
     "Virtual-1",
     DrmChoiceOutcome::NoFrameMode,
     0,
     0,
     "connector Virtual-1 does not list 480x272; rotate=90 or rotate=270 turns the frame to fit"},
    {"QuarterTurnOnALandscapePanel",
     {Connector("DPI-1", true, {kFrame})},
     "",
     DrmChoiceOutcome::NoFrameMode,
     0,
     0,
     "not 272x480; rotate=0 or rotate=180 fits it",
     Rotation::Deg90},
    {"NoHintFromADisconnectedPortraitPanel",
     {Connector("DSI-1", false, {kPortrait}), Connector("VGA-1", true, {kVga})},
     "",
     DrmChoiceOutcome::NoFrameMode,
     0,
     0,
     "not 480x272"},
};

TEST(DrmChoiceTest, ChoosesConnectorAndMode) {
  for (const OutputCase& c : kOutputCases) {
    SCOPED_TRACE(c.name);
    DrmOutputChoice choice;
    std::string reason;
    EXPECT_EQ(DrmChooseOutput(c.connectors, c.wanted, c.rotation, choice, reason), c.outcome);
    if (c.outcome == DrmChoiceOutcome::Chosen) {
      EXPECT_EQ(choice.connector, c.connector);
      EXPECT_EQ(choice.mode, c.mode);
    } else {
      EXPECT_EQ(reason, c.reason);
    }
  }
}

// The survey's phrase for one connector: empty when it can take the frame
// turned so, else the size it lacks and the rotation that would fit.
TEST(DrmChoiceTest, SaysWhyAConnectorsModesDoNotFit) {
  const struct {
    std::vector<DrmModeInfo> modes;
    Rotation rotation;
    const char* want;
  } cases[] = {
      {{kVga, kFrame}, Rotation::Deg0, ""},
      {{kPortrait}, Rotation::Deg270, ""},
      {{kVga, kPortrait},
       Rotation::Deg180,
       "not 480x272; rotate=90 or rotate=270 turns the frame to fit"},
      {{kFrame}, Rotation::Deg90, "not 272x480; rotate=0 or rotate=180 fits it"},
      {{kVga, kTall}, Rotation::Deg90, "not 272x480"},
      {{}, Rotation::Deg0, "not 480x272"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DrmModeProblem(Connector("DPI-1", true, c.modes), c.rotation), c.want);
  }
}

struct CrtcCase {
  const char* name;
  std::uint32_t current_encoder;
  std::vector<DrmEncoderInfo> encoders;
  std::uint32_t want;
};

const std::vector<std::uint32_t> kCrtcs = {31, 32, 33};

const CrtcCase kCrtcCases[] = {
    {"CurrentEncodersCrtc", 7, {{6, 0, 0b001}, {7, 33, 0b111}}, 33},
    // With the emulation off a connector can come up with no encoder at all.
    {"NoCurrentEncoderTakesFirstPossibleInCardOrder", 0, {{6, 0, 0b100}, {7, 0, 0b110}}, 32},
    {"CurrentEncoderDrivingNothing", 6, {{6, 0, 0b100}}, 33},
    {"NoEncoders", 0, {}, 0},
    {"PossibleOnlyBeyondTheCardsCrtcs", 0, {{6, 0, 0b1000}}, 0},
};

TEST(DrmChoiceTest, ChoosesACrtc) {
  for (const CrtcCase& c : kCrtcCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DrmChooseCrtc(c.current_encoder, c.encoders, kCrtcs), c.want);
  }
}

struct FormatCase {
  const char* name;
  std::vector<std::uint32_t> plane_formats;
  std::vector<std::uint32_t> want;
};

const FormatCase kFormatCases[] = {
    {"PlaneSaysNothing", {}, {DRM_FORMAT_RGB565, DRM_FORMAT_XRGB8888}},
    // cirrus lists both (and RGB888); the frame's own format comes first.
    {"Both",
     {DRM_FORMAT_XRGB8888, DRM_FORMAT_RGB888, DRM_FORMAT_RGB565},
     {DRM_FORMAT_RGB565, DRM_FORMAT_XRGB8888}},
    // bochs and virtio-gpu.
    {"No16Bits", {DRM_FORMAT_XRGB8888, DRM_FORMAT_ARGB8888}, {DRM_FORMAT_XRGB8888}},
    {"NeitherDrivable", {DRM_FORMAT_ARGB8888, DRM_FORMAT_BGRX8888}, {}},
};

TEST(DrmChoiceTest, TriesFormatsTheFramesOwnFirst) {
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> got;
    for (const DrmFormat& format : DrmFormatCandidates(c.plane_formats)) {
      got.push_back(format.fourcc);
    }
    EXPECT_EQ(got, c.want);
  }
}

// One candidate's dumb buffer depth and what the frame's words become in
// it, bytes in memory order; XRGB8888 widens each channel as the fb: kind
// does, repeating its bits from the top.
struct PixelCase {
  std::uint16_t word;
  std::vector<std::uint8_t> rgb565, xrgb8888;
};

const PixelCase kPixelCases[] = {
    {0x0000, {0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
    {0xFFFF, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0x00}},
    {0xF800, {0x00, 0xF8}, {0x00, 0x00, 0xFF, 0x00}},
    {0x07E0, {0xE0, 0x07}, {0x00, 0xFF, 0x00, 0x00}},
    {0x001F, {0x1F, 0x00}, {0xFF, 0x00, 0x00, 0x00}},
    {0x0821, {0x21, 0x08}, {0x08, 0x04, 0x08, 0x00}},  // lowest bit of each channel
    {0x8410, {0x10, 0x84}, {0x84, 0x82, 0x84, 0x00}},  // highest bit of each channel
};

TEST(DrmChoiceTest, ConvertsTheFrameIntoEitherBufferAtItsPitch) {
  const std::vector<DrmFormat> formats = DrmFormatCandidates({});
  ASSERT_EQ(formats.size(), 2u);
  std::vector<std::uint8_t> frame(kFrameBufferBytes);
  // The cases along the second row, so that a pitch mistake moves them.
  for (std::size_t i = 0; i < std::size(kPixelCases); ++i) {
    frame[kFrameRowBytes + 2 * i] = static_cast<std::uint8_t>(kPixelCases[i].word & 0xff);
    frame[kFrameRowBytes + 2 * i + 1] = static_cast<std::uint8_t>(kPixelCases[i].word >> 8);
  }
  for (const DrmFormat& format : formats) {
    SCOPED_TRACE(format.name);
    const std::size_t pixel_bytes = format.bits_per_pixel / 8;
    const std::size_t pitch = kFrameWidth * pixel_bytes + 64;  // drivers may pad rows
    std::vector<std::uint8_t> buffer(pitch * kFrameHeight, 0xA5);
    ASSERT_EQ(
        FbPlaceFrame(format.pixels, {pitch, 0, 0}, frame.data(), buffer.data(), buffer.size()),
        FbPlaceOutcome::Placed);
    for (std::size_t i = 0; i < std::size(kPixelCases); ++i) {
      const PixelCase& c = kPixelCases[i];
      const std::vector<std::uint8_t>& want = pixel_bytes == 2 ? c.rgb565 : c.xrgb8888;
      const auto at = buffer.begin() + static_cast<std::ptrdiff_t>(pitch + i * pixel_bytes);
      EXPECT_EQ(std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(pixel_bytes)), want)
          << "word 0x" << std::hex << c.word;
    }
    EXPECT_EQ(buffer[pitch - 1], 0xA5) << "the row's padding was written";
  }
}

struct AnswerCase {
  int error;
  bool format_refused, flush_not_needed;
};

const AnswerCase kAnswerCases[] = {
    {EINVAL, true, true},   // CREATE_DUMB's depth, ADDFB2's format; DIRTYFB on some drivers
    {ENOSYS, false, true},  // DIRTYFB of a driver without a dirty callback (bochs)
    {EACCES, false, false}, {ENOMEM, false, false}, {EBUSY, false, false},
};

TEST(DrmChoiceTest, ReadsTheKernelsRefusals) {
  for (const AnswerCase& c : kAnswerCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(DrmFormatRefused(c.error), c.format_refused);
    EXPECT_EQ(DrmFlushNotNeeded(c.error), c.flush_not_needed);
  }
}

struct ExitCase {
  bool emulation;
  int closefb_error;
  DrmExitOutcome outcome;
  const char* warning_says;  // empty: no warning at all
};

const ExitCase kExitCases[] = {
    {false, ENOENT, DrmExitOutcome::PictureStays, ""},  // 6.8 and later: the probe named no fb
    {false, 0, DrmExitOutcome::PictureStays, ""},
    {false, EINVAL, DrmExitOutcome::NoCloseFb, "Linux 6.8"},  // 6.1
    {false, ENOTTY, DrmExitOutcome::NoCloseFb, "Linux 6.8"},
    {true, ENOENT, DrmExitOutcome::ConsoleReturns, "framebuffer emulation"},
    {true, EINVAL, DrmExitOutcome::ConsoleReturns, "framebuffer emulation"},
};

TEST(DrmChoiceTest, SaysWhenThePictureWillNotOutlastTheTool) {
  for (const ExitCase& c : kExitCases) {
    SCOPED_TRACE(std::to_string(c.emulation) + " " + std::to_string(c.closefb_error));
    const DrmExitOutcome outcome = DrmExitPolicy(c.emulation, c.closefb_error);
    EXPECT_EQ(outcome, c.outcome);
    const std::string warning = DrmExitWarning(outcome);
    if (*c.warning_says == '\0') {
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_EQ(warning.rfind("the picture lasts only while the display is held: ", 0), 0u);
      EXPECT_NE(warning.find(c.warning_says), std::string::npos) << warning;
      EXPECT_EQ(warning.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
