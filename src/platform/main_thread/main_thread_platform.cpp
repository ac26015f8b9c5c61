/*
 * Forwards calls to an inner platform. The window, input, dialog and clipboard calls go through
 * onOwner; the clocks, the host services, diagnostic and the audio calls go straight to inner_ on
 * the calling thread. handOver and serveCalls meet in one slot guarded by mutex_: a caller waits
 * until slotTaken_ is clear, posts its HandedCall in pending_, and blocks until the serving loop
 * has run it and set done_. A handed call finishes only while serveCalls is running, which also
 * pumps the inner platform's events between calls. An exception thrown by a call travels back
 * through error_ and is rethrown in the caller.
 */
#include "platform/main_thread/main_thread_platform.h"

#include <chrono>

namespace quillo {

// owner_ records the thread that builds this wrapper; inner_ is a reference, so the inner platform
// must outlive it.
MainThreadPlatform::MainThreadPlatform(Platform& inner)
    : inner_(inner), owner_(std::this_thread::get_id()) {}

// finished() is checked once per pass, so a call that is already running, or an idle wait of up to
// 1 ms, completes before the loop notices and returns.
void MainThreadPlatform::serveCalls(const std::function<bool()>& finished) {
  // Real time: the inner platform's sleep would move a virtual clock.
  constexpr auto idleWait = std::chrono::milliseconds(1);
  while (!finished()) {
    std::unique_lock lock(mutex_);
    if (!pending_) {
      lock.unlock();
      // Pumped with mutex_ released, so a caller can post while the inner platform handles its
      // windows.
      inner_.pumpEvents();
      lock.lock();
      // A timeout just starts another pass, which checks finished() and pumps again: about 1000
      // pumps a second while nothing is posted.
      if (!callPosted_.wait_for(lock, idleWait, [&] { return pending_.has_value(); })) continue;
    }
    // The call is copied out and pending_ cleared before unlocking; slotTaken_ stays set, so no
    // second caller can post until this caller has its result.
    const HandedCall call = *pending_;
    pending_.reset();
    lock.unlock();
    // Run without the lock: a message box may wait minutes for the player.
    std::exception_ptr error;
    // catch (...) takes any thrown type, not only std::exception, so the serving loop survives and
    // the caller receives the error.
    try {
      call.run(call.context);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    // error_ and done_ change together under the lock, so the caller's wait predicate never sees
    // done_ without the matching error.
    error_ = std::move(error);
    done_ = true;
    lock.unlock();
    // notify_one is enough: only the caller holding the slot waits on callRun_.
    callRun_.notify_one();
  }
}

// Runs call on the serving thread and blocks until it has returned. slotTaken_ admits one caller
// at a time: with two posting threads, the second waits on slotFree_ until the first has taken its
// result. The method is const, so every member it changes must be mutable.
void MainThreadPlatform::handOver(HandedCall call) const {
  std::unique_lock lock(mutex_);
  slotFree_.wait(lock, [&] { return !slotTaken_; });
  slotTaken_ = true;
  pending_ = call;
  callPosted_.notify_one();
  // The wait is on done_, not on pending_ becoming empty, because serveCalls clears pending_
  // before the call runs.
  callRun_.wait(lock, [&] { return done_; });
  // done_ and error_ are reset before the slot is freed, so the next caller starts from a clean
  // state.
  done_ = false;
  std::exception_ptr error = std::move(error_);
  error_ = nullptr;
  slotTaken_ = false;
  lock.unlock();
  // Notified after unlocking, so the woken caller does not block at once on mutex_.
  slotFree_.notify_one();
  // Rethrown outside the lock on the caller's thread, so the caller sees the exception as if it
  // had called the inner platform itself.
  if (error) std::rethrow_exception(error);
}

// HostServices.

uint32_t MainThreadPlatform::millis() { return inner_.millis(); }
// This is the inner platform's sleep, so it follows that platform's clock, which may be virtual;
// serveCalls waits in real time.
void MainThreadPlatform::sleep(uint32_t ms) { inner_.sleep(ms); }
int64_t MainThreadPlatform::wallClockMillis() { return inner_.wallClockMillis(); }
std::filesystem::path MainThreadPlatform::executablePath() { return inner_.executablePath(); }
ExecutableImage MainThreadPlatform::inspectExecutable() { return inner_.inspectExecutable(); }
std::filesystem::path MainThreadPlatform::dataHomeFolder() { return inner_.dataHomeFolder(); }
std::filesystem::path MainThreadPlatform::documentsFolder() { return inner_.documentsFolder(); }
std::filesystem::path MainThreadPlatform::configHomeFolder() { return inner_.configHomeFolder(); }

std::filesystem::path MainThreadPlatform::associatedProgram(const std::filesystem::path& file) {
  return inner_.associatedProgram(file);
}

bool MainThreadPlatform::setCurrentFolder(const std::filesystem::path& folder) {
  return inner_.setCurrentFolder(folder);
}

std::unique_ptr<InstanceLock> MainThreadPlatform::acquireInstanceLock(const std::string& name) {
  return inner_.acquireInstanceLock(name);
}

bool MainThreadPlatform::terminationRequested() { return inner_.terminationRequested(); }

bool MainThreadPlatform::spawnProcess(const std::filesystem::path& program,
                                      const std::vector<std::string>& args) {
  return inner_.spawnProcess(program, args);
}

std::unique_ptr<ChildProcess> MainThreadPlatform::startProcess(
    const std::filesystem::path& program, const std::vector<std::string>& args,
    const std::vector<std::string>& environment) {
  return inner_.startProcess(program, args, environment);
}

MemoryStatus MainThreadPlatform::memoryStatus() { return inner_.memoryStatus(); }

int MainThreadPlatform::replaceFile(const std::filesystem::path& path,
                                    std::span<const uint8_t> bytes) {
  return inner_.replaceFile(path, bytes);
}

// WindowVideo.

WindowId MainThreadPlatform::createWindow(const WindowDesc& desc) {
  // Each lambda captures by reference, so arguments such as desc are read in place, and output
  // parameters in later calls are written in place, by whichever thread runs the lambda.
  return onOwner([&] { return inner_.createWindow(desc); });
}

void MainThreadPlatform::destroyWindow(WindowId window) {
  onOwner([&] { inner_.destroyWindow(window); });
}

void MainThreadPlatform::showWindow(WindowId window, bool visible) {
  onOwner([&] { inner_.showWindow(window, visible); });
}

void MainThreadPlatform::setWindowTitle(WindowId window, const std::string& title) {
  onOwner([&] { inner_.setWindowTitle(window, title); });
}

void MainThreadPlatform::setWindowResizable(WindowId window, bool resizable) {
  onOwner([&] { inner_.setWindowResizable(window, resizable); });
}

void MainThreadPlatform::present(WindowId window, const uint32_t* pixels, int width, int height,
                                 int pitch) {
  // pixels is passed on as a pointer, so the picture is read where the caller keeps it, not copied
  // for the other thread.
  onOwner([&] { inner_.present(window, pixels, width, height, pitch); });
}

std::optional<Picture> MainThreadPlatform::lastPresented(WindowId window) const {
  // Const queries go through onOwner like the commands; none reads window state from inner_ on the
  // calling thread.
  return onOwner([&] { return inner_.lastPresented(window); });
}

bool MainThreadPlatform::drawsAccelerated(WindowId window) const {
  return onOwner([&] { return inner_.drawsAccelerated(window); });
}

WindowRect MainThreadPlatform::outerRect(WindowId window) const {
  return onOwner([&] { return inner_.outerRect(window); });
}

WindowRect MainThreadPlatform::clientRect(WindowId window) const {
  return onOwner([&] { return inner_.clientRect(window); });
}

WindowRect MainThreadPlatform::frameMargins(WindowId window) const {
  return onOwner([&] { return inner_.frameMargins(window); });
}

bool MainThreadPlatform::workArea(WindowRect& area) const {
  // area is an output: the inner platform fills the caller's rectangle through the captured
  // reference.
  return onOwner([&] { return inner_.workArea(area); });
}

void MainThreadPlatform::moveWindow(WindowId window, int x, int y) {
  onOwner([&] { inner_.moveWindow(window, x, y); });
}

void MainThreadPlatform::setClientSize(WindowId window, int width, int height) {
  onOwner([&] { inner_.setClientSize(window, width, height); });
}

void MainThreadPlatform::minimiseWindow(WindowId window) {
  onOwner([&] { inner_.minimiseWindow(window); });
}

void MainThreadPlatform::maximiseWindow(WindowId window) {
  onOwner([&] { inner_.maximiseWindow(window); });
}

void MainThreadPlatform::restoreWindow(WindowId window) {
  onOwner([&] { inner_.restoreWindow(window); });
}

bool MainThreadPlatform::isMinimised(WindowId window) const {
  return onOwner([&] { return inner_.isMinimised(window); });
}

void MainThreadPlatform::setTopmost(WindowId window, bool topmost) {
  onOwner([&] { inner_.setTopmost(window, topmost); });
}

void MainThreadPlatform::placeInZOrder(WindowId window, ZPlace place, WindowId other) {
  onOwner([&] { inner_.placeInZOrder(window, place, other); });
}

void MainThreadPlatform::bringToForeground(WindowId window) {
  onOwner([&] { inner_.bringToForeground(window); });
}

void MainThreadPlatform::flashWindow(WindowId window, int count, int intervalMs) {
  onOwner([&] { inner_.flashWindow(window, count, intervalMs); });
}

void MainThreadPlatform::setWindowShape(WindowId window, std::span<const WindowRect> rectangles) {
  onOwner([&] { inner_.setWindowShape(window, rectangles); });
}

void MainThreadPlatform::setMaximizeBox(WindowId window, bool present) {
  onOwner([&] { inner_.setMaximizeBox(window, present); });
}

void MainThreadPlatform::setCursorVisible(bool visible) {
  onOwner([&] { inner_.setCursorVisible(visible); });
}

void MainThreadPlatform::setSystemCursor(CursorShape shape) {
  onOwner([&] { inner_.setSystemCursor(shape); });
}

bool MainThreadPlatform::setImageCursor(const uint32_t* pixels, int width, int height, int hotX,
                                        int hotY) {
  return onOwner([&] { return inner_.setImageCursor(pixels, width, height, hotX, hotY); });
}

void MainThreadPlatform::warpMouse(WindowId window, int x, int y) {
  onOwner([&] { inner_.warpMouse(window, x, y); });
}

void MainThreadPlatform::beginWindowDrag(WindowId window, int x, int y) {
  onOwner([&] { inner_.beginWindowDrag(window, x, y); });
}

void MainThreadPlatform::setSizeLimits(WindowId window, int minWidth, int minHeight, int maxWidth,
                                       int maxHeight) {
  onOwner([&] { inner_.setSizeLimits(window, minWidth, minHeight, maxWidth, maxHeight); });
}

std::vector<WindowRect> MainThreadPlatform::monitors() const {
  return onOwner([&] { return inner_.monitors(); });
}

int MainThreadPlatform::monitorOfWindow(WindowId window) const {
  return onOwner([&] { return inner_.monitorOfWindow(window); });
}

std::vector<DisplayMode> MainThreadPlatform::displayModes(int monitor) const {
  return onOwner([&] { return inner_.displayModes(monitor); });
}

int MainThreadPlatform::desktopBitDepth() const {
  return onOwner([&] { return inner_.desktopBitDepth(); });
}

int MainThreadPlatform::refreshRate() const {
  return onOwner([&] { return inner_.refreshRate(); });
}

bool MainThreadPlatform::setFullScreen(WindowId window, FullScreenKind kind, int monitor,
                                       const DisplayMode& mode) {
  return onOwner([&] { return inner_.setFullScreen(window, kind, monitor, mode); });
}

void MainThreadPlatform::setScreenSaverBlocked(bool blocked) {
  onOwner([&] { inner_.setScreenSaverBlocked(blocked); });
}

void MainThreadPlatform::bringExistingForward(const std::string& className) {
  onOwner([&] { inner_.bringExistingForward(className); });
}

// InputSource.

void MainThreadPlatform::frameStarted(uint64_t frameNumber) {
  onOwner([&] { inner_.frameStarted(frameNumber); });
}

bool MainThreadPlatform::pollEvent(Event& event) {
  // event is filled through the captured reference, and the bool is carried back as the lambda's
  // result.
  return onOwner([&] { return inner_.pollEvent(event); });
}

void MainThreadPlatform::pumpEvents() {
  // A caller's pumpEvents goes through onOwner as well, apart from the pumping serveCalls does
  // while it has no call.
  onOwner([&] { inner_.pumpEvents(); });
}

void MainThreadPlatform::keyboardState(uint8_t keys[256]) {
  // keys is the caller's 256-byte array, written in place through the captured pointer.
  onOwner([&] { inner_.keyboardState(keys); });
}

void MainThreadPlatform::mousePosition(WindowId window, int& x, int& y) {
  // x and y are written through the captured references, so they hold their new values once
  // onOwner returns.
  onOwner([&] { inner_.mousePosition(window, x, y); });
}

void MainThreadPlatform::screenMousePosition(int& x, int& y) {
  onOwner([&] { inner_.screenMousePosition(x, y); });
}

int MainThreadPlatform::joystickCount() {
  return onOwner([&] { return inner_.joystickCount(); });
}

bool MainThreadPlatform::readJoystick(int index, JoystickReading& reading) {
  return onOwner([&] { return inner_.readJoystick(index, reading); });
}

// Dialogs.

MessageAnswer MainThreadPlatform::messageBox(const std::string& caption, const std::string& text,
                                             MessageButtons buttons) {
  // When handed over, a dialog holds the slot for as long as it stays open, and any other caller
  // waits on slotFree_ until then.
  return onOwner([&] { return inner_.messageBox(caption, text, buttons); });
}

std::optional<MessageAnswer> MainThreadPlatform::showMessageBox(const MessageBoxRequest& request) {
  return onOwner([&] { return inner_.showMessageBox(request); });
}

std::optional<TextAnswer> MainThreadPlatform::askText(const TextRequest& request) {
  return onOwner([&] { return inner_.askText(request); });
}

void MainThreadPlatform::showErrorDialog(const ErrorDialogRequest& request,
                                         const std::function<void()>& edit) {
  // edit is passed on by reference, so whatever runs the inner dialog also invokes the caller's
  // function object.
  onOwner([&] { inner_.showErrorDialog(request, edit); });
}

bool MainThreadPlatform::askPermission(const std::string& caption, const std::string& text) {
  return onOwner([&] { return inner_.askPermission(caption, text); });
}

// diagnostic is not routed through onOwner, so it does not wait for the slot even while a dialog
// holds it.
void MainThreadPlatform::diagnostic(const std::string& text) { inner_.diagnostic(text); }

bool MainThreadPlatform::setClipboardText(const std::string& text) {
  // Clipboard access is handed over like the window calls, not run on the calling thread.
  return onOwner([&] { return inner_.setClipboardText(text); });
}

std::optional<std::string> MainThreadPlatform::clipboardText() {
  return onOwner([&] { return inner_.clipboardText(); });
}

// AudioOutput.

bool MainThreadPlatform::openAudio(uint32_t sampleRate, AudioSource& source) {
  // The audio calls bypass onOwner and reach the inner platform on the calling thread; source is
  // passed on by reference.
  return inner_.openAudio(sampleRate, source);
}

void MainThreadPlatform::closeAudio() { inner_.closeAudio(); }

bool MainThreadPlatform::soundInLockStep() const { return inner_.soundInLockStep(); }

}  // namespace quillo
