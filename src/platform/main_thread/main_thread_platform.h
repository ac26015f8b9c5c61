// A platform that keeps windows, input and dialogs on the thread that made it.
//
// SDL, like the systems under it, wants its windows, renderers and event queue
// used only from the thread that created them: the main thread. When a game
// runs its frames on a game thread of its own, the engine talks to the
// platform through this decorator, which hands those calls back to the main
// thread while the main thread keeps the windows answering the system.
//
// The threading contract:
//  - The owner thread is the one that constructs the decorator.
//  - Window and video calls, input calls (pumpEvents included) and the
//    dialogs that need the display (messageBox, the clipboard) run on the
//    owner thread. Called there, they go straight to the inner platform.
//    Called from another thread, the call is handed to the owner and the
//    caller waits until the owner has run it; it then gets the result, or the
//    exception the call threw, rethrown on its own thread.
//  - The owner runs handed calls only inside serveCalls: a call made from
//    another thread while the owner is not serving waits until it is.
//  - Several threads may hand calls over at once; they take turns.
//  - The error dialog's edit callback runs inside the dialog, so on the
//    owner thread, while the caller stays parked in the hand-over: it may use
//    what the calling thread owns (that thread is waiting, and the hand-over's
//    lock orders the memory), and platform calls it makes run directly, but it
//    must not wait for the calling thread. Handing the callback back to the
//    caller would close and reopen the dialog for every Edit.
//  - Clocks, sleeping and the other host services, audio output and
//    diagnostic lines are thread-safe in every backend (the sound thread and
//    the game thread read the clock all the time): they go straight to the
//    inner platform on the calling thread, whichever it is.
//  - No thread may still be calling when the decorator is destroyed.
//
// The hand-over allocates nothing, so that present() every frame costs only
// a lock and two wake-ups.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace quillo {

class MainThreadPlatform final : public Platform {
 public:
  explicit MainThreadPlatform(Platform& inner);

  MainThreadPlatform(const MainThreadPlatform&) = delete;
  MainThreadPlatform& operator=(const MainThreadPlatform&) = delete;

  // Run by the owner thread while another thread runs the game: runs the calls
  // handed over, and between them keeps the windows answering the system
  // (inner.pumpEvents) and waits up to 1 ms of real time for the next call.
  // Returns once `finished` answers true; it is asked on every pass, so it
  // must answer at once. A call still waiting then waits for the next
  // serveCalls.
  void serveCalls(const std::function<bool()>& finished);

  // HostServices, on the calling thread.
  uint32_t millis() override;
  void sleep(uint32_t ms) override;
  int64_t wallClockMillis() override;
  std::filesystem::path executablePath() override;
  ExecutableImage inspectExecutable() override;
  std::filesystem::path dataHomeFolder() override;
  std::filesystem::path documentsFolder() override;
  std::filesystem::path configHomeFolder() override;
  std::filesystem::path associatedProgram(const std::filesystem::path& file) override;
  bool setCurrentFolder(const std::filesystem::path& folder) override;
  std::unique_ptr<InstanceLock> acquireInstanceLock(const std::string& name) override;
  bool terminationRequested() override;
  bool spawnProcess(const std::filesystem::path& program,
                    const std::vector<std::string>& args) override;
  std::unique_ptr<ChildProcess> startProcess(const std::filesystem::path& program,
                                             const std::vector<std::string>& args,
                                             const std::vector<std::string>& environment) override;
  MemoryStatus memoryStatus() override;
  [[nodiscard]] int replaceFile(const std::filesystem::path& path,
                                std::span<const uint8_t> bytes) override;

  // WindowVideo, on the owner thread.
  WindowId createWindow(const WindowDesc& desc) override;
  void destroyWindow(WindowId window) override;
  void showWindow(WindowId window, bool visible) override;
  void setWindowTitle(WindowId window, const std::string& title) override;
  void setWindowResizable(WindowId window, bool resizable) override;
  void present(WindowId window, const uint32_t* pixels, int width, int height, int pitch) override;
  std::optional<Picture> lastPresented(WindowId window) const override;
  bool drawsAccelerated(WindowId window) const override;
  WindowRect outerRect(WindowId window) const override;
  WindowRect clientRect(WindowId window) const override;
  WindowRect frameMargins(WindowId window) const override;
  bool workArea(WindowRect& area) const override;
  void moveWindow(WindowId window, int x, int y) override;
  void setClientSize(WindowId window, int width, int height) override;
  void minimiseWindow(WindowId window) override;
  void maximiseWindow(WindowId window) override;
  void restoreWindow(WindowId window) override;
  bool isMinimised(WindowId window) const override;
  void setTopmost(WindowId window, bool topmost) override;
  void placeInZOrder(WindowId window, ZPlace place, WindowId other) override;
  void bringToForeground(WindowId window) override;
  void flashWindow(WindowId window, int count, int intervalMs) override;
  void setWindowShape(WindowId window, std::span<const WindowRect> rectangles) override;
  void setMaximizeBox(WindowId window, bool present) override;
  void setCursorVisible(bool visible) override;
  void setSystemCursor(CursorShape shape) override;
  bool setImageCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY) override;
  void warpMouse(WindowId window, int x, int y) override;
  void beginWindowDrag(WindowId window, int x, int y) override;
  void setSizeLimits(WindowId window, int minWidth, int minHeight, int maxWidth,
                     int maxHeight) override;
  std::vector<WindowRect> monitors() const override;
  int monitorOfWindow(WindowId window) const override;
  std::vector<DisplayMode> displayModes(int monitor) const override;
  int desktopBitDepth() const override;
  int refreshRate() const override;
  bool setFullScreen(WindowId window, FullScreenKind kind, int monitor,
                     const DisplayMode& mode) override;
  void setScreenSaverBlocked(bool blocked) override;
  void bringExistingForward(const std::string& className) override;

  // InputSource, on the owner thread.
  void frameStarted(uint64_t frameNumber) override;
  bool pollEvent(Event& event) override;
  void pumpEvents() override;
  void keyboardState(uint8_t keys[256]) override;
  void mousePosition(WindowId window, int& x, int& y) override;
  void screenMousePosition(int& x, int& y) override;
  int joystickCount() override;
  bool readJoystick(int index, JoystickReading& reading) override;

  // Dialogs: diagnostic on the calling thread, the rest on the owner thread.
  MessageAnswer messageBox(const std::string& caption, const std::string& text,
                           MessageButtons buttons) override;
  std::optional<MessageAnswer> showMessageBox(const MessageBoxRequest& request) override;
  std::optional<TextAnswer> askText(const TextRequest& request) override;
  void showErrorDialog(const ErrorDialogRequest& request,
                       const std::function<void()>& edit) override;
  bool askPermission(const std::string& caption, const std::string& text) override;
  void diagnostic(const std::string& text) override;
  bool setClipboardText(const std::string& text) override;
  std::optional<std::string> clipboardText() override;

  // AudioOutput, on the calling thread.
  bool openAudio(uint32_t sampleRate, AudioSource& source) override;
  void closeAudio() override;
  bool soundInLockStep() const override;

 private:
  // A call waiting for the owner: a lambda on the caller's stack, reached
  // through `context` by `run`.
  struct HandedCall {
    void* context = nullptr;
    void (*run)(void* context) = nullptr;
  };

  // Runs `call` on the owner thread and returns what it returns.
  template <class Call>
  std::invoke_result_t<Call&> onOwner(Call call) const {
    using Result = std::invoke_result_t<Call&>;
    if (std::this_thread::get_id() == owner_) return call();
    if constexpr (std::is_void_v<Result>) {
      handOver({&call, [](void* context) { (*static_cast<Call*>(context))(); }});
    } else {
      std::optional<Result> result;
      auto keepResult = [&] { result.emplace(call()); };
      using Keep = decltype(keepResult);
      handOver({&keepResult, [](void* context) { (*static_cast<Keep*>(context))(); }});
      return std::move(*result);
    }
  }

  // Waits for the slot, posts the call, waits until the owner has run it and
  // rethrows what it threw.
  void handOver(HandedCall call) const;

  Platform& inner_;
  const std::thread::id owner_;

  // The slot holds one call at a time, from posting until its caller has
  // collected the outcome. Guarded by mutex_; const calls hand over too.
  mutable std::mutex mutex_;
  mutable std::condition_variable slotFree_;    // callers waiting for their turn
  mutable std::condition_variable callPosted_;  // the owner waiting for work
  mutable std::condition_variable callRun_;     // the caller waiting for its outcome
  mutable bool slotTaken_ = false;
  mutable std::optional<HandedCall> pending_;  // posted, not yet taken by the owner
  mutable bool done_ = false;                  // the owner has run the call in the slot
  mutable std::exception_ptr error_;           // what that call threw
};

}  // namespace quillo
