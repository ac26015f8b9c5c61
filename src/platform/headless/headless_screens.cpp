// The headless backend's monitors and screen modes (docs/windows.md).
#include <algorithm>
#include <cstdint>

#include "platform/headless/headless_platform.h"

namespace quillo {
namespace {

// Squared distance from a point to a rectangle; 0 inside it.
int64_t distanceSquared(const WindowRect& area, int x, int y) {
  // The right and bottom edges are exclusive, so a point on them already counts as one outside:
  // with left 0 and right 1920, x = 1920 gives dx 1 and x = -5 gives dx 5. The squares are taken
  // in 64 bits.
  const int64_t dx = x < area.left ? area.left - x : x >= area.right ? x - area.right + 1 : 0;
  const int64_t dy = y < area.top ? area.top - y : y >= area.bottom ? y - area.bottom + 1 : 0;
  return dx * dx + dy * dy;
}

}  // namespace

// The monitor nearest to the centre of the window's outer rectangle; the first
// one holding it wins a tie, as monitors do not overlap.
int HeadlessPlatform::monitorOfWindow(WindowId window) const {
  // An unknown window, or an empty monitor list, is reported as monitor 0.
  if (this->window(window) == nullptr || monitors_.empty()) return 0;
  const WindowRect outer = outerRect(window);
  // The centre is rounded down: an outer rectangle starting at x 100 with width 641 gives x 420.
  const int x = outer.left + outer.width() / 2;
  const int y = outer.top + outer.height() / 2;
  // min_element keeps the first of several equal distances, which gives the tie rule above.
  const auto nearest = std::min_element(
      monitors_.begin(), monitors_.end(), [x, y](const WindowRect& a, const WindowRect& b) {
        return distanceSquared(a, x, y) < distanceSquared(b, x, y);
      });
  return static_cast<int>(nearest - monitors_.begin());
}

std::vector<DisplayMode> HeadlessPlatform::displayModes(int monitor) const {
  // Every valid monitor offers the same list, and an index out of range gets none.
  if (monitor < 0 || monitor >= std::ssize(monitors_)) return {};
  return displayModes_;
}

bool HeadlessPlatform::setFullScreen(WindowId window, FullScreenKind kind, int monitor,
                                     const DisplayMode& mode) {
  WindowState* state = findWindow(window);
  if (state == nullptr) return false;
  const bool exclusive = kind == FullScreenKind::exclusive;
  if (kind != FullScreenKind::off) {
    if (monitor < 0 || monitor >= std::ssize(monitors_)) return false;
    const bool listed = std::ranges::find(displayModes_, mode) != displayModes_.end();
    // Borderless needs only a valid monitor and ignores the mode; exclusive also needs a mode
    // equal to one in the list.
    if (exclusive && (refuseModeChanges_ || !listed)) return false;
  }
  WindowScreen& screen = screenOf(window);
  WindowDesc& desc = state->desc;
  // A resize still queued from an earlier change is overtaken by this one.
  std::erase_if(pushedEvents_, [window](const Event& event) {
    return event.kind == EventKind::resize && event.window == window;
  });

  if (kind == FullScreenKind::off) {
    // Leaving when not in full screen changes nothing, although any queued resize of the window
    // was already dropped above.
    if (screen.state.fullScreen == FullScreenKind::off) return true;
    const WindowDesc& windowed = screen.windowed;
    desc.x = windowed.x;
    desc.y = windowed.y;
    desc.clientWidth = windowed.clientWidth;
    desc.clientHeight = windowed.clientHeight;
    desc.framed = windowed.framed;
    desc.resizable = windowed.resizable;
    screen.state.fullScreen = FullScreenKind::off;
    screen.state.mode = {};
    // No resize is queued: the engine gives the window its windowed size itself.
    return true;
  }

  // The windowed look is saved only on entry from off, so going from borderless to exclusive still
  // restores the original window later.
  if (screen.state.fullScreen == FullScreenKind::off) screen.windowed = desc;
  const WindowRect& area = monitors_[static_cast<size_t>(monitor)];
  desc.x = area.left;
  desc.y = area.top;
  desc.framed = false;
  desc.resizable = false;
  // For example, a 1280 x 720 mode on a 1920 x 1080 monitor at 0,0 puts a 1280 x 720 client there,
  // where borderless would give 1920 x 1080.
  desc.clientWidth = exclusive ? mode.width : area.width();
  desc.clientHeight = exclusive ? mode.height : area.height();
  screen.state.fullScreen = kind;
  screen.state.monitor = monitor;
  screen.state.mode = exclusive ? mode : DisplayMode{};
  Event resized;
  resized.kind = EventKind::resize;
  resized.window = window;
  // Width travels in x and height in y, the same way a timeline resize line fills them.
  resized.x = desc.clientWidth;
  resized.y = desc.clientHeight;
  pushEvent(std::move(resized));
  return true;
}

void HeadlessPlatform::setSizeLimits(WindowId window, int minWidth, int minHeight, int maxWidth,
                                     int maxHeight) {
  if (findWindow(window) == nullptr) return;
  // The limits are only recorded; the window's size is not clamped to them.
  screenOf(window).state.sizeLimits = SizeLimits{minWidth, minHeight, maxWidth, maxHeight};
}

HeadlessPlatform::ScreenState HeadlessPlatform::screenState(WindowId window) const {
  // Reads the table alone, so an id the screen calls never touched gets the defaults.
  if (window < 0 || window >= std::ssize(screens_)) return {};
  return screens_[static_cast<size_t>(window)].state;
}

HeadlessPlatform::WindowScreen& HeadlessPlatform::screenOf(WindowId window) {
  if (window >= std::ssize(screens_)) screens_.resize(static_cast<size_t>(window) + 1);
  return screens_[static_cast<size_t>(window)];
}

}  // namespace quillo
