// Helper of the DRM guest tests, run in the guest: reads a card's CRTC state
// after the tool has exited (which framebuffer each CRTC scans, in which
// mode and format), and holds a card's master the way a compositor does.
// Usage: drm_guest_tool state CARD | hold CARD READY_FILE
#include <fcntl.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string FourCc(std::uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += static_cast<char>(code >> (8 * i) & 0xff);
  return text;
}

// One line per CRTC: "crtc 0 off" or "crtc 0 480x272 fb XR24 pitch 1920".
void PrintCrtc(int fd, int index, std::uint32_t id) {
  drmModeCrtc* const crtc = drmModeGetCrtc(fd, id);
  if (crtc == nullptr) {
    std::printf("crtc %d unreadable: %s\n", index, std::strerror(errno));
    return;
  }
  std::printf("crtc %d", index);
  if (crtc->mode_valid == 0) {
    std::printf(" off");
  } else {
    std::printf(" %ux%u", crtc->mode.hdisplay, crtc->mode.vdisplay);
  }
  if (crtc->buffer_id != 0) {
    drmModeFB2* const fb = drmModeGetFB2(fd, crtc->buffer_id);
    if (fb != nullptr) {
      std::printf(" fb %s pitch %u", FourCc(fb->pixel_format).c_str(), fb->pitches[0]);
      drmModeFreeFB2(fb);
    } else {
      std::printf(" fb unreadable");
    }
  }
  std::printf("\n");
  drmModeFreeCrtc(crtc);
}

int State(const char* card) {
  const int fd = open(card, O_RDONLY | O_CLOEXEC);
  drmModeRes* const resources = fd < 0 ? nullptr : drmModeGetResources(fd);
  if (resources == nullptr) {
    std::fprintf(stderr, "%s: %s\n", card, std::strerror(errno));
    return 1;
  }
  for (int i = 0; i < resources->count_crtcs; ++i) PrintCrtc(fd, i, resources->crtcs[i]);
  drmModeFreeResources(resources);
  close(fd);
  return 0;
}

// Keeps the card's master until killed; READY_FILE appears once it has it.
int Hold(const char* card, const char* ready) {
  const int fd = open(card, O_RDWR | O_CLOEXEC);
  if (fd < 0 || (drmIsMaster(fd) == 0 && drmSetMaster(fd) != 0)) {
    std::fprintf(stderr, "%s: cannot become master: %s\n", card, std::strerror(errno));
    return 1;
  }
  const int marker = open(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (marker >= 0) close(marker);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "state") == 0) return State(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0) return Hold(argv[2], argv[3]);
  std::fprintf(stderr, "usage: drm_guest_tool state CARD | hold CARD READY_FILE\n");
  return 2;
}
