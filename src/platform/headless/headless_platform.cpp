/*
 * Runs the platform with no display, keeping every window, event, dialog and the clock as plain
 * state in memory. Windows live in `windows_`, addressed by their slot index, with `zOrder_`
 * holding the live ones from top to bottom. `pollEvent` hands out pushed events first, then
 * timeline events once `frameStarted` has released their frame, and `deliver` makes each event's
 * effect on keys, pointer and window state. Dialogs are echoed to `messageEcho_` and answered by
 * `takeAnswer` from the timeline's scripted answers, falling back to a fixed default. Time moves
 * only through `sleep`, and the calendar is a fixed start plus that virtual clock.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <utility>

#include "common/png_encode.h"
#include "platform/headless/calendar_start.h"

namespace quillo {
namespace {

// Virtual-key codes that the keyboard snapshot uses for the mouse buttons, as
// Windows reports them: left, right, middle.
// Left, right, middle and the two extra buttons, as the keyboard snapshot holds them.
constexpr int mouseButtonKeys[5] = {0x01, 0x02, 0x04, 0x05, 0x06};

// A box's buttons from left to right.
std::span<const MessageAnswer> buttonsOf(MessageButtons buttons) {
  using A = MessageAnswer;
  // Static arrays, so the spans returned stay valid after the call.
  static constexpr A ok[] = {A::ok};
  static constexpr A okCancel[] = {A::ok, A::cancel};
  static constexpr A yesNo[] = {A::yes, A::no};
  static constexpr A yesNoCancel[] = {A::yes, A::no, A::cancel};
  switch (buttons) {
    case MessageButtons::ok:
      return ok;
    case MessageButtons::okCancel:
      return okCancel;
    case MessageButtons::yesNo:
      return yesNo;
    case MessageButtons::yesNoCancel:
      return yesNoCancel;
  }
  // Reached only for a value outside the enumerators; such a box is treated as having only OK.
  return ok;
}

// A scripted answer is taken only by a box that has that button, so a stray Yes cannot answer an
// OK/Cancel box and stays in the timeline for a later one.
bool answerFits(MessageAnswer answer, MessageButtons buttons) {
  const std::span<const MessageAnswer> present = buttonsOf(buttons);
  return std::find(present.begin(), present.end(), answer) != present.end();
}

// The answer a plain message box gets when nothing scripted fits it.
MessageAnswer firstButton(MessageButtons buttons) { return buttonsOf(buttons).front(); }

std::string_view buttonName(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::ok:
      return "OK";
    case MessageAnswer::cancel:
      return "Cancel";
    case MessageAnswer::yes:
      return "Yes";
    case MessageAnswer::no:
      return "No";
  }
  // Only for a value outside the enumerators, so an odd value still prints something in the echo.
  return "?";
}

std::string_view iconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::none:
      return "no";
    case MessageIcon::information:
      return "information";
    case MessageIcon::question:
      return "question";
    case MessageIcon::warning:
      return "warning";
    case MessageIcon::error:
      return "error";
  }
  // Same fallback as the button names, for an icon value outside the enumerators.
  return "?";
}

// Ends the answer line of a dialog that took its default.
constexpr std::string_view unansweredNote = " (default: no answer was waiting)";

// The first `limit` characters of a UTF-8 text (all of it for a limit of 0 or less).
std::string firstCharacters(std::string_view text, int32_t limit) {
  // A limit of 0 or less means no limit, as in TextRequest.
  if (limit <= 0) return std::string(text);
  int32_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Any byte that is not a UTF-8 continuation byte (10xxxxxx) begins a character.
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // The old count is compared, so the text is cut where character limit + 1 begins: for "héllo"
    // with limit 2 the count reaches 2 at 'l', byte 3, and the result is "hé", three bytes.
    if (startsCharacter && characters++ == limit) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// The frame's thickness on each side, by fixed rules: a frame has a 3-pixel
// border and a 23-pixel caption; a sizing border adds 4 pixels all round.
WindowRect marginsOf(const WindowDesc& desc) {
  // A frameless, fixed-size window has no margins at all.
  WindowRect margins;
  // The top is the 3-pixel border plus the 23-pixel caption.
  if (desc.framed) margins = {3, 26, 3, 3};
  if (desc.resizable) {
    margins.left += 4;
    margins.top += 4;
    margins.right += 4;
    margins.bottom += 4;
  }
  return margins;
}

// Right and bottom are coordinates, not sizes: a framed, resizable 640×480 client at (10, 20) has
// margins {7, 30, 7, 7} and an outer rectangle {10, 20, 664, 537}.
WindowRect outerOf(const WindowDesc& desc) {
  const WindowRect margins = marginsOf(desc);
  return {desc.x, desc.y, desc.x + margins.left + desc.clientWidth + margins.right,
          desc.y + margins.top + desc.clientHeight + margins.bottom};
}

// Gives the window the outer rectangle `outer`, its client area what the frame leaves.
void placeOuter(WindowDesc& desc, const WindowRect& outer) {
  const WindowRect margins = marginsOf(desc);
  desc.x = outer.left;
  desc.y = outer.top;
  // Clamped at 0, so an outer rectangle smaller than the frame gives an empty client area rather
  // than a negative size.
  desc.clientWidth = std::max(0, outer.width() - margins.left - margins.right);
  desc.clientHeight = std::max(0, outer.height() - margins.top - margins.bottom);
}

}  // namespace

// The default start is a fixed, valid text, so the optional is always filled here.
HeadlessPlatform::HeadlessPlatform(std::ostream& messageEcho)
    : messageEcho_(messageEcho), calendarStart_(*parseCalendarStart(defaultCalendarStart)) {}

HeadlessPlatform::HeadlessPlatform() : HeadlessPlatform(std::cerr) {}

// Not closeAudio, since that would pull once more from a source that may already be destroyed.
HeadlessPlatform::~HeadlessPlatform() {
  // The source may be gone by now: what was pulled is written, nothing more is pulled.
  if (audioSource_ != nullptr) writeCapturedAudio();
}

uint32_t HeadlessPlatform::millis() {
  // The 64-bit clock is cut to 32 bits, so millis wraps; pullDueAudio sums its steps to stay
  // correct across the wrap.
  return static_cast<uint32_t>(clock_.load(std::memory_order_relaxed));
}

// The only way the virtual clock moves: a headless run's time passes only when the engine sleeps.
void HeadlessPlatform::sleep(uint32_t ms) { clock_.fetch_add(ms, std::memory_order_relaxed); }

int64_t HeadlessPlatform::wallClockMillis() {
  // Uses the full 64-bit clock, so the calendar keeps counting after millis has wrapped.
  return calendarStart_ + static_cast<int64_t>(clock_.load(std::memory_order_relaxed));
}

void HeadlessPlatform::frameStarted(uint64_t frameNumber) {
  // The hook runs before the frame counters change, so it still sees the previous frame's state.
  if (onFrameStarted) onFrameStarted(frameNumber);
  currentFrame_ = frameNumber;
  // One past the frame, held at the maximum so the addition cannot wrap round to 0.
  releasedThroughFrame_ =
      frameNumber == std::numeric_limits<uint64_t>::max() ? frameNumber : frameNumber + 1;
  // Audio is pulled after the frame is released, covering the time slept since the last pull.
  pullDueAudio();
}

WindowId HeadlessPlatform::createWindow(const WindowDesc& desc) {
  // Slots are never erased, so a window's id is its index and stays valid for the run; ids are not
  // reused.
  WindowState& state = windows_.emplace_back(WindowState{}).value();
  state.desc = desc;
  const auto id = static_cast<WindowId>(windows_.size() - 1);
  // The front of zOrder_ is the top of the stack.
  zOrder_.insert(zOrder_.begin(), id);  // a new window starts on top
  return id;
}

void HeadlessPlatform::destroyWindow(WindowId window) {
  if (findWindow(window) == nullptr) return;
  // The slot is emptied rather than erased so that later windows keep their ids; window() then
  // answers null for this id.
  windows_[window].reset();
  // Removed from the stack as well, since stackingOrder dereferences every id in zOrder_.
  std::erase(zOrder_, window);
  if (foreground_ == window) foreground_ = noWindow;
}

void HeadlessPlatform::showWindow(WindowId window, bool visible) {
  if (WindowState* state = findWindow(window)) state->desc.visible = visible;
}

void HeadlessPlatform::setWindowTitle(WindowId window, const std::string& title) {
  if (WindowState* state = findWindow(window)) state->desc.title = title;
}

void HeadlessPlatform::setWindowResizable(WindowId window, bool resizable) {
  if (WindowState* state = findWindow(window)) state->desc.resizable = resizable;
}

void HeadlessPlatform::present(WindowId window, const uint32_t* pixels, int width, int height,
                               int pitch) {
  WindowState* state = findWindow(window);
  // `pitch` is in pixels, not bytes, and must cover a whole row.
  if (state == nullptr || width < 0 || height < 0 || pitch < width) return;
  // A null buffer is accepted only for an empty picture, which copies nothing.
  if (pixels == nullptr && width > 0 && height > 0) return;

  // The stored picture is reused frame after frame; its buffer only grows.
  Picture& picture = state->presented ? *state->presented : state->presented.emplace();
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<size_t>(width) * height);
  // Rows are copied without their padding: for width 3 and pitch 4, source row 1 starts at pixels
  // + 4 and lands at stored index 3.
  for (int row = 0; row < height; ++row) {
    const uint32_t* source = pixels + static_cast<size_t>(row) * pitch;
    std::copy(source, source + width, picture.pixels.begin() + static_cast<size_t>(row) * width);
  }
  ++state->presentCount;
}

std::optional<Picture> HeadlessPlatform::lastPresented(WindowId window) const {
  const WindowState* state = this->window(window);
  // Returns a copy of the stored picture, so later presents do not change it.
  return state != nullptr ? state->presented : std::nullopt;
}

bool HeadlessPlatform::drawsAccelerated(WindowId window) const {
  const WindowState* state = this->window(window);
  // refuseAccelerated_ overrides what the window asked for.
  return state != nullptr && state->desc.accelerated && !refuseAccelerated_;
}

WindowRect HeadlessPlatform::outerRect(WindowId window) const {
  const WindowState* state = this->window(window);
  return state != nullptr ? outerOf(state->desc) : WindowRect{};
}

WindowRect HeadlessPlatform::clientRect(WindowId window) const {
  const WindowState* state = this->window(window);
  return state != nullptr ? WindowRect{0, 0, state->desc.clientWidth, state->desc.clientHeight}
                          : WindowRect{};
}

WindowRect HeadlessPlatform::frameMargins(WindowId window) const {
  const WindowState* state = this->window(window);
  return state != nullptr ? marginsOf(state->desc) : WindowRect{};
}

bool HeadlessPlatform::workArea(WindowRect& area) const {
  area = workArea_;
  return true;
}

void HeadlessPlatform::moveWindow(WindowId window, int x, int y) {
  if (WindowState* state = findWindow(window)) {
    state->desc.x = x;
    state->desc.y = y;
  }
}

void HeadlessPlatform::setClientSize(WindowId window, int width, int height) {
  if (WindowState* state = findWindow(window)) {
    state->desc.clientWidth = std::max(0, width);
    state->desc.clientHeight = std::max(0, height);
  }
}

void HeadlessPlatform::minimiseWindow(WindowId window) {
  if (WindowState* state = findWindow(window)) state->minimised = true;
}

void HeadlessPlatform::maximiseWindow(WindowId window) {
  WindowState* state = findWindow(window);
  if (state == nullptr) return;
  state->minimised = false;
  state->desc.visible = true;
  // A second maximise changes nothing, so normalBounds is not overwritten with the maximised
  // rectangle.
  if (state->maximised) return;
  state->maximised = true;
  // The outer rectangle is kept so restoreWindow can put the window back exactly.
  state->normalBounds = outerOf(state->desc);
  placeOuter(state->desc, workArea_);
}

// As the system restores: a minimised window comes back as it was before
// (maximised or not), a maximised one to its normal rectangle.
void HeadlessPlatform::restoreWindow(WindowId window) {
  WindowState* state = findWindow(window);
  if (state == nullptr) return;
  state->desc.visible = true;
  // A minimised window keeps its maximised flag: the first restore only unminimises, a second one
  // leaves the maximised state.
  if (state->minimised) {
    state->minimised = false;
  } else if (state->maximised) {
    state->maximised = false;
    placeOuter(state->desc, state->normalBounds);
  }
}

bool HeadlessPlatform::isMinimised(WindowId window) const {
  const WindowState* state = this->window(window);
  return state != nullptr && state->minimised;
}

void HeadlessPlatform::setTopmost(WindowId window, bool topmost) {
  if (WindowState* state = findWindow(window)) state->desc.topmost = topmost;
}

void HeadlessPlatform::placeInZOrder(WindowId window, ZPlace place, WindowId other) {
  // `other` matters only for behind; a window cannot be placed behind itself.
  if (findWindow(window) == nullptr || (place == ZPlace::behind && findWindow(other) == nullptr) ||
      window == other) {
    return;
  }
  // Taken out before reinsertion, so the window appears once in the stack.
  std::erase(zOrder_, window);
  switch (place) {
    case ZPlace::top:
      zOrder_.insert(zOrder_.begin(), window);
      break;
    case ZPlace::bottom:
      zOrder_.push_back(window);
      break;
    case ZPlace::behind:
      // `other` is known to be present and different from `window`, so find cannot return end
      // here; the window goes just below it.
      zOrder_.insert(std::find(zOrder_.begin(), zOrder_.end(), other) + 1, window);
      break;
  }
}

void HeadlessPlatform::bringToForeground(WindowId window) {
  if (findWindow(window) == nullptr) return;
  foreground_ = window;
  // `other` is ignored for top, so noWindow is passed.
  placeInZOrder(window, ZPlace::top, noWindow);
}

void HeadlessPlatform::flashWindow(WindowId window, int count, int intervalMs) {
  if (WindowState* state = findWindow(window)) {
    state->flashCount = count;
    state->flashInterval = intervalMs;
  }
}

void HeadlessPlatform::setWindowShape(WindowId window, std::span<const WindowRect> rectangles) {
  if (WindowState* state = findWindow(window)) {
    state->shape.emplace(rectangles.begin(), rectangles.end());
  }
}

void HeadlessPlatform::setMaximizeBox(WindowId window, bool present) {
  if (WindowState* state = findWindow(window)) state->maximizeBox = present;
}

std::vector<WindowId> HeadlessPlatform::stackingOrder() const {
  std::vector<WindowId> order = zOrder_;
  // Stable, so topmost windows come first while each group keeps its order: [A, B, C] with B
  // topmost gives [B, A, C].
  std::stable_partition(order.begin(), order.end(),
                        [this](WindowId id) { return window(id)->desc.topmost; });
  return order;
}

bool HeadlessPlatform::pollEvent(Event& event) {
  // Pushed events take priority over the timeline; an event that deliver refuses is dropped and
  // the next is tried.
  while (!pushedEvents_.empty()) {
    event = std::move(pushedEvents_.front());
    pushedEvents_.pop_front();
    if (deliver(event, false)) return true;
  }
  // Stops at the first event whose frame is not yet released, so events after it wait even if
  // their own frame is released.
  while (nextTimelineEvent_ < timeline_.events.size() &&
         isReleased(timeline_.events[nextTimelineEvent_].frame)) {
    event = timeline_.events[nextTimelineEvent_++].event;
    if (deliver(event, true)) return true;
  }
  return false;
}

bool HeadlessPlatform::deliver(Event& event, bool fromTimeline) {
  WindowState* state = findWindow(event.window);
  switch (event.kind) {
    case EventKind::keyDown:
    case EventKind::keyUp:
      // Key codes outside 0–255 leave the snapshot alone but the event is still delivered.
      if (event.key >= 0 && event.key < 256) {
        // 0x80 is the pressed bit of the snapshot that keyboardState copies out.
        keys_[event.key] = event.kind == EventKind::keyDown ? 0x80 : 0;
      }
      break;
    case EventKind::mouseDown:
    case EventKind::mouseUp:
      if (event.button >= 0 && event.button < 5) {
        // A button index outside 0–4 is delivered but not recorded in the snapshot.
        keys_[mouseButtonKeys[event.button]] = event.kind == EventKind::mouseDown ? 0x80 : 0;
      }
      [[fallthrough]];
    case EventKind::wheel:
      // A scripted click or wheel notch happens where the pointer last moved.
      if (fromTimeline && state != nullptr) {
        // Timeline clicks carry no position of their own; pushed events keep theirs.
        event.x = state->pointerX;
        event.y = state->pointerY;
      }
      break;
    case EventKind::mouseMove:
      if (state != nullptr) {
        state->pointerX = event.x;
        state->pointerY = event.y;
      }
      break;
    // The user changed the window; the state follows as the system's would.
    case EventKind::minimise:
      minimiseWindow(event.window);
      break;
    case EventKind::maximise:
      maximiseWindow(event.window);
      break;
    case EventKind::restore:
      restoreWindow(event.window);
      break;
    case EventKind::resize:
      setClientSize(event.window, event.x, event.y);
      break;
    case EventKind::move:
      moveWindow(event.window, event.x, event.y);
      break;
    case EventKind::drop:
      // A drop on a missing window or one that does not accept drops is swallowed, and pollEvent
      // moves on.
      return state != nullptr && state->desc.acceptsDrops;
    default:
      break;
  }
  return true;
}

// The caller's array must hold 256 bytes.
void HeadlessPlatform::keyboardState(uint8_t keys[256]) { std::copy_n(keys_, 256, keys); }

void HeadlessPlatform::setSystemCursor(CursorShape shape) {
  systemCursor_ = shape;
  // A system cursor and an image cursor exclude each other: setting one clears the other.
  imageCursor_.reset();
}

bool HeadlessPlatform::setImageCursor(const uint32_t* pixels, int width, int height, int hotX,
                                      int hotY) {
  if (!pixels || width <= 0 || height <= 0) return false;
  // The pixels are copied, width × height of them, so the caller's buffer may be freed afterwards.
  imageCursor_ = ImageCursor{
      width, height, hotX, hotY, {pixels, pixels + static_cast<size_t>(width) * height}};
  systemCursor_.reset();
  return true;
}

void HeadlessPlatform::warpMouse(WindowId window, int x, int y) {
  if (WindowState* state = findWindow(window)) {
    state->pointerX = x;
    state->pointerY = y;
  }
}

void HeadlessPlatform::beginWindowDrag(WindowId window, int x, int y) {
  // Only recorded for inspection; no window moves.
  drags_.push_back({window, x, y});
}

int HeadlessPlatform::joystickCount() {
  // Counts up to the highest index the timeline ever names, whatever its frame: entries for
  // joysticks 0 and 2 give 3.
  size_t count = 0;
  for (const TimedJoystick& entry : timeline_.joysticks) {
    count = std::max(count, static_cast<size_t>(entry.index) + 1);
  }
  return static_cast<int>(count);
}

bool HeadlessPlatform::readJoystick(int index, JoystickReading& reading) {
  // The timeline's joystick lines take effect from their frame on.
  if (joysticks_.size() < static_cast<size_t>(joystickCount())) {
    joysticks_.resize(static_cast<size_t>(joystickCount()));
  }
  // Entries are applied in timeline order up to the current frame, before the index is checked, so
  // any call brings every joystick up to date.
  while (nextJoystickEntry_ < timeline_.joysticks.size() &&
         timeline_.joysticks[nextJoystickEntry_].frame <= currentFrame_) {
    const TimedJoystick& entry = timeline_.joysticks[nextJoystickEntry_++];
    JoystickState& state = joysticks_[static_cast<size_t>(entry.index)];
    state.connected = entry.connected;
    // A disconnect keeps the last reading; it is not returned while disconnected.
    if (entry.connected) state.reading = entry.reading;
  }
  if (index < 0 || static_cast<size_t>(index) >= joysticks_.size()) return false;
  const JoystickState& state = joysticks_[static_cast<size_t>(index)];
  if (!state.connected) return false;
  reading = state.reading;
  return true;
}

void HeadlessPlatform::mousePosition(WindowId window, int& x, int& y) {
  const WindowState* state = findWindow(window);
  // An unknown window reports (0, 0).
  x = state != nullptr ? state->pointerX : 0;
  y = state != nullptr ? state->pointerY : 0;
}

bool HeadlessPlatform::setClipboardText(const std::string& text) {
  clipboard_ = text;
  return true;
}

MessageAnswer HeadlessPlatform::messageBox(const std::string& caption, const std::string& text,
                                           MessageButtons buttons) {
  // With no scripted answer, a plain box gets its first button, as a box without a display would.
  return answerBox(caption, text, buttons, firstButton(buttons));
}

bool HeadlessPlatform::askPermission(const std::string& caption, const std::string& text) {
  // Nothing leaves a headless run unless its timeline says yes.
  return answerBox(caption, text, MessageButtons::yesNo, MessageAnswer::no) == MessageAnswer::yes;
}

MessageAnswer HeadlessPlatform::answerBox(const std::string& caption, const std::string& text,
                                          MessageButtons buttons, MessageAnswer unanswered) {
  messageEcho_ << "[message] " << caption << '\n' << text << "\n\n" << std::flush;
  // Only button answers that the box actually has are taken; others stay queued.
  const std::optional<TimedAnswer> scripted = takeAnswer([&](const TimedAnswer& entry) {
    return entry.kind == AnswerKind::button && answerFits(entry.answer, buttons);
  });
  const MessageAnswer answer = scripted ? scripted->answer : unanswered;
  // Every box is recorded with the answer it got, scripted or default.
  messageBoxes.push_back({caption, text, buttons, answer});
  return answer;
}

std::optional<MessageAnswer> HeadlessPlatform::showMessageBox(const MessageBoxRequest& request) {
  // The caller then treats this as no dialog being possible.
  if (refuseDialogs_) return std::nullopt;
  const std::span<const MessageAnswer> buttons = buttonsOf(request.buttons);
  const MessageAnswer preset =
      buttons[request.defaultButton < buttons.size() ? request.defaultButton : 0];
  messageEcho_ << "[message] " << request.caption << '\n' << request.text << "\n(";
  if (request.icon != MessageIcon::none) messageEcho_ << iconName(request.icon) << " icon; ";
  messageEcho_ << "buttons ";
  for (size_t i = 0; i < buttons.size(); ++i) {
    messageEcho_ << (i == 0 ? "" : "/") << buttonName(buttons[i]);
  }
  messageEcho_ << ", default " << buttonName(preset) << ")\n";

  const std::optional<TimedAnswer> scripted = takeAnswer([&](const TimedAnswer& entry) {
    return entry.kind == AnswerKind::button && answerFits(entry.answer, request.buttons);
  });
  const MessageAnswer answer = scripted ? scripted->answer : preset;
  messageEcho_ << "answer: " << buttonName(answer) << (scripted ? "" : unansweredNote) << "\n\n"
               << std::flush;
  messageBoxes.push_back({request.caption, request.text, request.buttons, answer, request.icon,
                          request.defaultButton});
  return answer;
}

std::optional<TextAnswer> HeadlessPlatform::askText(const TextRequest& request) {
  if (refuseDialogs_) return std::nullopt;
  messageEcho_ << "[text input] " << request.caption << '\n'
               << request.prompt << "\n(text \"" << request.initialText << '"';
  if (request.maxCharacters > 0) {
    messageEcho_ << ", at most " << request.maxCharacters << " characters";
  }
  messageEcho_ << "; buttons " << (request.cancellable ? "OK/Cancel" : "OK") << ")\n";

  const std::optional<TimedAnswer> scripted = takeAnswer([&](const TimedAnswer& entry) {
    // A scripted text answers any text request, whatever its buttons.
    if (entry.kind == AnswerKind::text) return true;
    return entry.kind == AnswerKind::button &&
           (entry.answer == MessageAnswer::ok ||
            (entry.answer == MessageAnswer::cancel && request.cancellable));
  });
  // OK without a scripted text, or no answer at all, accepts the initial text unchanged.
  TextAnswer answer{true, request.initialText};
  if (scripted && scripted->kind == AnswerKind::text) {
    // The scripted text is cut to the request's character limit.
    answer.text = firstCharacters(scripted->text, request.maxCharacters);
  } else if (scripted && scripted->answer == MessageAnswer::cancel) {
    // Cancel gives an empty text, not the initial one.
    answer = {false, {}};
  }
  if (answer.ok) {
    messageEcho_ << "answer: OK \"" << answer.text << '"';
  } else {
    messageEcho_ << "answer: Cancel";
  }
  messageEcho_ << (scripted ? "" : unansweredNote) << "\n\n" << std::flush;
  texts.push_back({request, answer});
  return answer;
}

void HeadlessPlatform::showErrorDialog(const ErrorDialogRequest& request,
                                       const std::function<void()>& edit) {
  const bool editUsable = request.hasEdit && request.editEnabled;
  messageEcho_ << "[error dialog] " << request.caption << '\n' << request.text << "\n(buttons ";
  if (!request.hasEdit) {
    messageEcho_ << "Exit, default Exit)\n";
  } else {
    messageEcho_ << (editUsable ? "Edit/Exit, default Edit)\n"
                                : "Edit (disabled)/Exit, default Exit)\n");
  }
  messageEcho_ << std::flush;

  ErrorDialogRecord record{request, 0};
  for (;;) {
    // Edit answers are taken only while Edit is usable; otherwise they stay queued and only Exit,
    // or no answer, ends the dialog.
    const std::optional<TimedAnswer> scripted = takeAnswer([&](const TimedAnswer& entry) {
      return entry.kind == AnswerKind::exit || (entry.kind == AnswerKind::edit && editUsable);
    });
    if (scripted && scripted->kind == AnswerKind::edit) {
      messageEcho_ << "answer: Edit\n" << std::flush;
      ++record.edits;
      // Each scripted Edit is consumed, so this loop ends once the released Edit answers run out.
      if (edit) edit();
      continue;
    }
    messageEcho_ << "answer: Exit" << (scripted ? "" : unansweredNote) << "\n\n" << std::flush;
    break;
  }
  errorDialogs.push_back(std::move(record));
}

std::optional<TimedAnswer> HeadlessPlatform::takeAnswer(
    const std::function<bool(const TimedAnswer&)>& fits) {
  auto& answers = timeline_.answers;
  // The first released entry in timeline order that fits wins, so scripted answers are matched in
  // the order they are written.
  auto found = std::find_if(answers.begin(), answers.end(), [&](const TimedAnswer& entry) {
    return isReleased(entry.frame) && fits(entry);
  });
  if (found == answers.end()) return std::nullopt;
  TimedAnswer taken = std::move(*found);
  // Removed, so each scripted answer serves exactly one dialog.
  answers.erase(found);
  return taken;
}

bool HeadlessPlatform::loadTimeline(const std::filesystem::path& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path.string() + ": cannot be read";
    return false;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  // Only a read error fails here; the end of the file sets other flags.
  if (file.bad()) {
    error = path.string() + ": cannot be read";
    return false;
  }
  Timeline parsed;
  TimelineError parseError;
  if (!parseTimeline(contents.str(), parsed, parseError)) {
    // Errors read as path:line: message.
    error = path.string() + ":" + std::to_string(parseError.line) + ": " + parseError.message;
    return false;
  }
  // The current timeline is replaced only after a successful parse, so a bad file leaves the run
  // as it was.
  timeline_ = std::move(parsed);
  nextTimelineEvent_ = 0;
  nextJoystickEntry_ = 0;
  // Joystick states are rebuilt from the new timeline; pushed events and held keys are kept.
  joysticks_.clear();
  return true;
}

bool HeadlessPlatform::loadTimelineText(std::string_view text, std::string& error) {
  Timeline parsed;
  TimelineError parseError;
  if (!parseTimeline(text, parsed, parseError)) {
    // Without a file the error names only the line.
    error = "line " + std::to_string(parseError.line) + ": " + parseError.message;
    return false;
  }
  timeline_ = std::move(parsed);
  nextTimelineEvent_ = 0;
  nextJoystickEntry_ = 0;
  joysticks_.clear();
  return true;
}

void HeadlessPlatform::pushEvent(Event event) { pushedEvents_.push_back(std::move(event)); }

const HeadlessPlatform::WindowState* HeadlessPlatform::window(WindowId window) const {
  // Empty slots left by destroyWindow count as missing, as do negative and too-large ids.
  if (window < 0 || static_cast<size_t>(window) >= windows_.size() || !windows_[window]) {
    return nullptr;
  }
  return &*windows_[window];
}

HeadlessPlatform::WindowState* HeadlessPlatform::findWindow(WindowId window) {
  // Shares the lookup with the const form; the cast is fine because `this` is not const here.
  return const_cast<WindowState*>(std::as_const(*this).window(window));
}

int HeadlessPlatform::presentCount(WindowId window) const {
  const WindowState* state = this->window(window);
  return state != nullptr ? state->presentCount : 0;
}

bool HeadlessPlatform::saveLastPresentedPng(WindowId window,
                                            const std::filesystem::path& file) const {
  const WindowState* state = this->window(window);
  // False when the window never presented a picture.
  if (state == nullptr || !state->presented) return false;
  const Picture& picture = *state->presented;
  std::vector<uint8_t> png =
      encodePng(picture.pixels.data(), picture.width, picture.height, picture.width, false);
  // An empty encoding means the PNG could not be made, and no file is written.
  if (png.empty()) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Flushing before the check makes write errors show in the result.
  return static_cast<bool>(out.flush());
}

}  // namespace quillo
