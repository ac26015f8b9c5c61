// The decorator that keeps window, input and dialog calls on the main thread
// while a game thread runs the frames.

#include "platform/main_thread/main_thread_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace quillo {
namespace {

// Notes which thread each call reached it on. createWindow answers the
// requested client width, and throws for the title "fail".
class RecordingPlatform final : public Platform {
 public:
  // One record per call that reached the inner platform: the name given to note and the thread it
  // ran on. The tests compare that thread with either the calling thread or the thread that runs
  // serveCalls.
  struct Call {
    std::string name;
    std::thread::id thread;
  };

  // Returns a copy taken under the lock, so a test can scan it while other threads may still be
  // adding records.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Counts records whose name matches exactly; each bool comparison adds 0 or 1. One test uses
  // this as its serveCalls predicate, so it must take the lock like note does.
  int count(std::string_view name) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Call& call : calls_) n += call.name == name;
    return n;
  }

  // Each override notes its name first and then returns a fixed placeholder. The tests only check
  // which thread each call arrived on and how often, never these values.
  uint32_t millis() override {
    note("millis");
    return 0;
  }
  void sleep(uint32_t) override { note("sleep"); }
  int64_t wallClockMillis() override {
    note("wallClockMillis");
    return 0;
  }
  std::filesystem::path executablePath() override {
    note("executablePath");
    return "";
  }
  ExecutableImage inspectExecutable() override {
    note("inspectExecutable");
    return {};
  }
  std::filesystem::path dataHomeFolder() override {
    note("dataHomeFolder");
    return "";
  }
  std::filesystem::path documentsFolder() override {
    note("documentsFolder");
    return "";
  }
  bool setCurrentFolder(const std::filesystem::path&) override {
    note("setCurrentFolder");
    return false;
  }
  std::unique_ptr<InstanceLock> acquireInstanceLock(const std::string&) override {
    note("acquireInstanceLock");
    return nullptr;
  }
  bool terminationRequested() override {
    note("terminationRequested");
    return false;
  }
  bool spawnProcess(const std::filesystem::path&, const std::vector<std::string>&) override {
    note("spawnProcess");
    return false;
  }
  std::unique_ptr<ChildProcess> startProcess(const std::filesystem::path&,
                                             const std::vector<std::string>&,
                                             const std::vector<std::string>&) override {
    note("startProcess");
    return nullptr;
  }
  std::filesystem::path associatedProgram(const std::filesystem::path&) override {
    note("associatedProgram");
    return {};
  }
  std::filesystem::path configHomeFolder() override {
    note("configHomeFolder");
    return {};
  }
  MemoryStatus memoryStatus() override {
    note("memoryStatus");
    return MemoryStatus{};
  }
  int replaceFile(const std::filesystem::path&, std::span<const uint8_t>) override {
    note("replaceFile");
    return 0;
  }

  // The id returned is the requested client width, so a caller can tell its own result from anyone
  // else's: a request with clientWidth 1005 must come back as 1005. The call is noted before the
  // throw for "fail", so a failing call is still recorded.
  WindowId createWindow(const WindowDesc& desc) override {
    note("createWindow");
    if (desc.title == "fail") throw std::runtime_error("no window today");
    return desc.clientWidth;
  }
  void destroyWindow(WindowId) override { note("destroyWindow"); }
  void showWindow(WindowId, bool) override { note("showWindow"); }
  void setWindowTitle(WindowId, const std::string&) override { note("setWindowTitle"); }
  void setWindowResizable(WindowId, bool) override { note("setWindowResizable"); }
  void present(WindowId, const uint32_t*, int, int, int) override { note("present"); }
  // Const overrides can still record because note is const and works on mutable members.
  std::optional<Picture> lastPresented(WindowId) const override {
    note("lastPresented");
    return std::nullopt;
  }
  WindowRect outerRect(WindowId) const override {
    note("outerRect");
    return WindowRect{};
  }
  WindowRect clientRect(WindowId) const override {
    note("clientRect");
    return WindowRect{};
  }
  WindowRect frameMargins(WindowId) const override {
    note("frameMargins");
    return WindowRect{};
  }
  bool workArea(WindowRect&) const override {
    note("workArea");
    return false;
  }
  void moveWindow(WindowId, int, int) override { note("moveWindow"); }
  void setClientSize(WindowId, int, int) override { note("setClientSize"); }
  void minimiseWindow(WindowId) override { note("minimiseWindow"); }
  void maximiseWindow(WindowId) override { note("maximiseWindow"); }
  void restoreWindow(WindowId) override { note("restoreWindow"); }
  bool isMinimised(WindowId) const override {
    note("isMinimised");
    return false;
  }
  void setTopmost(WindowId, bool) override { note("setTopmost"); }
  void placeInZOrder(WindowId, ZPlace, WindowId) override { note("placeInZOrder"); }
  void bringToForeground(WindowId) override { note("bringToForeground"); }
  void flashWindow(WindowId, int, int) override { note("flashWindow"); }
  void setWindowShape(WindowId, std::span<const WindowRect>) override { note("setWindowShape"); }
  void setMaximizeBox(WindowId, bool) override { note("setMaximizeBox"); }
  void setCursorVisible(bool) override { note("setCursorVisible"); }
  void setSystemCursor(CursorShape) override { note("setSystemCursor"); }
  bool setImageCursor(const uint32_t*, int, int, int, int) override {
    note("setImageCursor");
    return false;
  }
  void warpMouse(WindowId, int, int) override { note("warpMouse"); }
  void beginWindowDrag(WindowId, int, int) override { note("beginWindowDrag"); }
  void setSizeLimits(WindowId, int, int, int, int) override { note("setSizeLimits"); }
  std::vector<WindowRect> monitors() const override {
    note("monitors");
    return {};
  }
  int monitorOfWindow(WindowId) const override {
    note("monitorOfWindow");
    return 0;
  }
  std::vector<DisplayMode> displayModes(int) const override {
    note("displayModes");
    return {};
  }
  int desktopBitDepth() const override {
    note("desktopBitDepth");
    return 32;
  }
  int refreshRate() const override {
    note("refreshRate");
    return 60;
  }
  bool drawsAccelerated(WindowId) const override {
    note("drawsAccelerated");
    return false;
  }
  void setScreenSaverBlocked(bool) override { note("setScreenSaverBlocked"); }
  bool setFullScreen(WindowId, FullScreenKind, int, const DisplayMode&) override {
    note("setFullScreen");
    return false;
  }
  void bringExistingForward(const std::string&) override { note("bringExistingForward"); }

  // Frame, event, keyboard, mouse and joystick calls are grouped with the window calls as
  // owner-thread calls in everyCall.
  void frameStarted(uint64_t) override { note("frameStarted"); }
  bool pollEvent(Event&) override {
    note("pollEvent");
    return false;
  }
  void pumpEvents() override { note("pumpEvents"); }
  void keyboardState(uint8_t[256]) override { note("keyboardState"); }
  void mousePosition(WindowId, int&, int&) override { note("mousePosition"); }
  void screenMousePosition(int&, int&) override { note("screenMousePosition"); }
  int joystickCount() override {
    note("joystickCount");
    return 0;
  }
  bool readJoystick(int, JoystickReading&) override {
    note("readJoystick");
    return false;
  }

  MessageAnswer messageBox(const std::string&, const std::string&, MessageButtons) override {
    note("messageBox");
    return MessageAnswer::ok;
  }
  std::optional<MessageAnswer> showMessageBox(const MessageBoxRequest&) override {
    note("showMessageBox");
    return MessageAnswer::ok;
  }
  std::optional<TextAnswer> askText(const TextRequest&) override {
    note("askText");
    return std::nullopt;
  }
  void showErrorDialog(const ErrorDialogRequest&, const std::function<void()>&) override {
    note("showErrorDialog");
  }
  bool askPermission(const std::string&, const std::string&) override {
    note("askPermission");
    return false;
  }
  void diagnostic(const std::string&) override { note("diagnostic"); }
  bool setClipboardText(const std::string&) override {
    note("setClipboardText");
    return false;
  }
  std::optional<std::string> clipboardText() override {
    note("clipboardText");
    return "text";
  }

  // Audio calls are listed as calls that run on their own thread, so openAudio gets the caller's
  // thread rather than the owner's.
  bool openAudio(uint32_t, AudioSource&) override {
    note("openAudio");
    return false;
  }
  void closeAudio() override { note("closeAudio"); }
  bool soundInLockStep() const override {
    note("soundInLockStep");
    return false;
  }

 private:
  // Calls can arrive from the owner and from one or more game threads at once, so every append
  // happens under mutex_. It is const so const overrides can call it, which is why both members
  // below are mutable.
  void note(const char* name) const {
    std::lock_guard lock(mutex_);
    calls_.push_back({name, std::this_thread::get_id()});
  }

  mutable std::mutex mutex_;
  mutable std::vector<Call> calls_;
};

// Writes silence into whatever buffer it is handed. It exists only so openAudio has a source to
// bind to.
class SilentSource final : public AudioSource {
 public:
  void pull(std::span<int16_t> stereo) override { std::fill(stereo.begin(), stereo.end(), 0); }
};

// Every virtual of the platform, named as RecordingPlatform notes it, and
// whether it belongs on the owner thread.
struct PlatformCall {
  // Must match the string RecordingPlatform passes to note, because expectEveryCallOn pairs table
  // entries with records by name alone.
  const char* name;
  // True for window, input, dialog and clipboard calls, which are expected on the thread serving
  // calls. False for host, audio and diagnostic calls, which are expected on whichever thread
  // makes them.
  bool onOwner;
  // Makes the call with placeholder arguments. Window id 0 and empty request structs are enough
  // because RecordingPlatform ignores every argument except the WindowDesc.
  std::function<void(Platform&)> make;
};

// Built once as function-local statics and returned by reference, so all tests share one table.
// The SilentSource is static too, so the reference openAudio receives outlives every call.
const std::vector<PlatformCall>& everyCall() {
  static SilentSource source;
  static const std::vector<PlatformCall> calls = {
      {"millis", false, [](Platform& p) { p.millis(); }},
      {"sleep", false, [](Platform& p) { p.sleep(1); }},
      {"wallClockMillis", false, [](Platform& p) { p.wallClockMillis(); }},
      {"executablePath", false, [](Platform& p) { p.executablePath(); }},
      {"inspectExecutable", false, [](Platform& p) { p.inspectExecutable(); }},
      {"dataHomeFolder", false, [](Platform& p) { p.dataHomeFolder(); }},
      {"documentsFolder", false, [](Platform& p) { p.documentsFolder(); }},
      {"setCurrentFolder", false, [](Platform& p) { p.setCurrentFolder("."); }},
      {"acquireInstanceLock", false, [](Platform& p) { p.acquireInstanceLock("lock"); }},
      {"terminationRequested", false, [](Platform& p) { p.terminationRequested(); }},
      {"spawnProcess", false, [](Platform& p) { p.spawnProcess("program", {}); }},
      {"startProcess", false, [](Platform& p) { p.startProcess("program", {}, {}); }},
      {"memoryStatus", false, [](Platform& p) { p.memoryStatus(); }},
      {"associatedProgram", false, [](Platform& p) { p.associatedProgram("a.txt"); }},
      {"configHomeFolder", false, [](Platform& p) { p.configHomeFolder(); }},
      {"replaceFile", false, [](Platform& p) { (void)p.replaceFile("file", {}); }},
      {"diagnostic", false, [](Platform& p) { p.diagnostic("line"); }},
      {"openAudio", false, [](Platform& p) { p.openAudio(44100, source); }},
      {"closeAudio", false, [](Platform& p) { p.closeAudio(); }},
      {"soundInLockStep", false, [](Platform& p) { p.soundInLockStep(); }},

      {"createWindow", true, [](Platform& p) { p.createWindow({}); }},
      {"destroyWindow", true, [](Platform& p) { p.destroyWindow(0); }},
      {"showWindow", true, [](Platform& p) { p.showWindow(0, true); }},
      {"setWindowTitle", true, [](Platform& p) { p.setWindowTitle(0, "title"); }},
      {"setWindowResizable", true, [](Platform& p) { p.setWindowResizable(0, true); }},
      {"present", true, [](Platform& p) { p.present(0, nullptr, 0, 0, 0); }},
      {"lastPresented", true, [](Platform& p) { p.lastPresented(0); }},
      {"outerRect", true, [](Platform& p) { p.outerRect(0); }},
      {"clientRect", true, [](Platform& p) { p.clientRect(0); }},
      {"frameMargins", true, [](Platform& p) { p.frameMargins(0); }},
      {"workArea", true,
       [](Platform& p) {
         // The locals in these lambdas only give the out-parameters somewhere to write; nothing
         // reads them afterwards.
         WindowRect area;
         p.workArea(area);
       }},
      {"moveWindow", true, [](Platform& p) { p.moveWindow(0, 1, 2); }},
      {"setClientSize", true, [](Platform& p) { p.setClientSize(0, 1, 2); }},
      {"minimiseWindow", true, [](Platform& p) { p.minimiseWindow(0); }},
      {"maximiseWindow", true, [](Platform& p) { p.maximiseWindow(0); }},
      {"restoreWindow", true, [](Platform& p) { p.restoreWindow(0); }},
      {"isMinimised", true, [](Platform& p) { p.isMinimised(0); }},
      {"setTopmost", true, [](Platform& p) { p.setTopmost(0, true); }},
      {"placeInZOrder", true, [](Platform& p) { p.placeInZOrder(0, ZPlace::top, noWindow); }},
      {"bringToForeground", true, [](Platform& p) { p.bringToForeground(0); }},
      {"flashWindow", true, [](Platform& p) { p.flashWindow(0, 1, 0); }},
      {"setWindowShape", true, [](Platform& p) { p.setWindowShape(0, {}); }},
      {"setMaximizeBox", true, [](Platform& p) { p.setMaximizeBox(0, false); }},
      {"setCursorVisible", true, [](Platform& p) { p.setCursorVisible(false); }},
      {"setSystemCursor", true, [](Platform& p) { p.setSystemCursor(CursorShape::hand); }},
      {"setImageCursor", true, [](Platform& p) { p.setImageCursor(nullptr, 0, 0, 0, 0); }},
      {"warpMouse", true, [](Platform& p) { p.warpMouse(0, 1, 2); }},
      {"beginWindowDrag", true, [](Platform& p) { p.beginWindowDrag(0, 1, 2); }},
      {"setSizeLimits", true, [](Platform& p) { p.setSizeLimits(0, 1, 2, 3, 4); }},
      {"monitors", true, [](Platform& p) { p.monitors(); }},
      {"monitorOfWindow", true, [](Platform& p) { p.monitorOfWindow(0); }},
      {"displayModes", true, [](Platform& p) { p.displayModes(0); }},
      {"desktopBitDepth", true, [](Platform& p) { p.desktopBitDepth(); }},
      {"refreshRate", true, [](Platform& p) { p.refreshRate(); }},
      {"drawsAccelerated", true, [](Platform& p) { p.drawsAccelerated(0); }},
      {"setScreenSaverBlocked", true, [](Platform& p) { p.setScreenSaverBlocked(true); }},
      {"setFullScreen", true,
       [](Platform& p) { p.setFullScreen(0, FullScreenKind::borderless, 0, {}); }},
      {"bringExistingForward", true, [](Platform& p) { p.bringExistingForward("class"); }},
      {"frameStarted", true, [](Platform& p) { p.frameStarted(1); }},
      {"pollEvent", true,
       [](Platform& p) {
         Event event;
         p.pollEvent(event);
       }},
      {"pumpEvents", true, [](Platform& p) { p.pumpEvents(); }},
      {"keyboardState", true,
       [](Platform& p) {
         uint8_t keys[256];
         p.keyboardState(keys);
       }},
      {"mousePosition", true,
       [](Platform& p) {
         int x, y;
         p.mousePosition(0, x, y);
       }},
      {"screenMousePosition", true,
       [](Platform& p) {
         int x, y;
         p.screenMousePosition(x, y);
       }},
      {"joystickCount", true, [](Platform& p) { p.joystickCount(); }},
      {"readJoystick", true,
       [](Platform& p) {
         JoystickReading r;
         p.readJoystick(0, r);
       }},
      {"messageBox", true, [](Platform& p) { p.messageBox("caption", "text", {}); }},
      {"showMessageBox", true, [](Platform& p) { p.showMessageBox({}); }},
      {"askText", true, [](Platform& p) { p.askText({}); }},
      {"showErrorDialog", true, [](Platform& p) { p.showErrorDialog({}, [] {}); }},
      {"askPermission", true, [](Platform& p) { p.askPermission("caption", "text"); }},
      {"setClipboardText", true, [](Platform& p) { p.setClipboardText("text"); }},
      {"clipboardText", true, [](Platform& p) { p.clipboardText(); }},
  };
  return calls;
}

// Every call of the table reached the inner platform, each time on `expected`.
void expectEveryCallOn(const RecordingPlatform& inner, bool onOwner, std::thread::id expected) {
  // One snapshot is enough: each test calls this only after the threads making calls have finished
  // or been joined.
  const std::vector<RecordingPlatform::Call> calls = inner.calls();
  for (const PlatformCall& call : everyCall()) {
    // Only one group is checked per call, so a test can check host calls against one thread and
    // owner calls against another.
    if (call.onOwner != onOwner) continue;
    int seen = 0;
    for (const RecordingPlatform::Call& made : calls) {
      if (made.name != call.name) continue;
      ++seen;
      // Every record with this name must be on the expected thread, not just the first one.
      EXPECT_EQ(made.thread, expected) << call.name;
    }
    // Without this check, a call that never reached the inner platform would pass the loop above
    // with no records at all.
    EXPECT_GT(seen, 0) << call.name << " never reached the inner platform";
  }
}

// Nothing serves calls in this test. It can only finish if calls made on the thread that built the
// decorator go straight to the inner platform, whether or not they are owner-thread calls.
TEST(MainThreadPlatform, OwnerThreadCallsRunDirectlyWithoutServing) {
  RecordingPlatform inner;
  MainThreadPlatform platform(inner);
  for (const PlatformCall& call : everyCall()) call.make(platform);
  expectEveryCallOn(inner, false, std::this_thread::get_id());
  expectEveryCallOn(inner, true, std::this_thread::get_id());
}

// Two phases: host calls from a helper thread, then owner calls from a game thread while the test
// thread serves.
TEST(MainThreadPlatform, EveryCallRunsOnItsThread) {
  RecordingPlatform inner;
  MainThreadPlatform platform(inner);

  // Host, audio and diagnostic calls never wait for the owner: it does not
  // serve here, it only waits for the thread to end.
  std::thread::id caller;
  // This thread is joined before serveCalls ever runs. If any host call waited for the owner, the
  // join would never return.
  std::thread([&] {
    caller = std::this_thread::get_id();
    for (const PlatformCall& call : everyCall()) {
      if (!call.onOwner) call.make(platform);
    }
  }).join();
  expectEveryCallOn(inner, false, caller);

  // Atomic because the game thread writes it and the serveCalls predicate reads it on the test
  // thread.
  std::atomic<bool> gameDone = false;
  std::thread game([&] {
    for (const PlatformCall& call : everyCall()) {
      if (call.onOwner) call.make(platform);
    }
    // Set only after the last forwarded call has returned, so once the predicate sees it no
    // forwarded call is still pending.
    gameDone = true;
  });
  // The test thread becomes the serving thread here: it runs the forwarded calls until the
  // predicate returns true.
  platform.serveCalls([&] { return gameDone.load(); });
  game.join();
  // The expected thread is the test's own thread, the one that ran serveCalls.
  expectEveryCallOn(inner, true, std::this_thread::get_id());
}

TEST(MainThreadPlatform, GameThreadDrivesTheWindowsAndDialogsOfTheOwner) {
  std::ostringstream echo;
  // A headless platform is the inner platform here, so real window, present and message box
  // results travel back through the decorator.
  HeadlessPlatform headless(echo);
  std::string error;
  // The loaded timeline is what makes the message box below answer no, as the check on the answer
  // expects.
  ASSERT_TRUE(headless.loadTimelineText("1 answer no", error)) << error;
  MainThreadPlatform platform(headless);
  // The clock is read before the game thread starts, so the last check can show that serving did
  // not advance it.
  const uint32_t clockBefore = headless.millis();

  // Two pixels, passed to present with the size arguments 2, 1, 2. lastPresented must hand back
  // exactly these values.
  const std::vector<uint32_t> pixels = {0xff0000ffu, 0xff00ff00u};
  WindowId window = noWindow;
  std::optional<Picture> shown;
  MessageAnswer answer = MessageAnswer::ok;
  std::atomic<bool> gameDone = false;
  // The game thread writes results into captured locals. The test reads them only after join, so
  // they need no lock.
  std::thread game([&] {
    WindowDesc desc;
    desc.title = "game";
    window = platform.createWindow(desc);
    platform.present(window, pixels.data(), 2, 1, 2);
    shown = platform.lastPresented(window);
    answer = platform.messageBox("Quit", "Really quit?", MessageButtons::yesNo);
    gameDone = true;
  });
  platform.serveCalls([&] { return gameDone.load(); });
  game.join();

  // The window id made on the owner thread must come back to the game thread intact.
  ASSERT_NE(window, noWindow);
  EXPECT_EQ(headless.presentCount(window), 1);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->pixels, pixels);
  EXPECT_EQ(answer, MessageAnswer::no);
  ASSERT_EQ(headless.messageBoxes.size(), 1u);
  EXPECT_EQ(headless.messageBoxes[0].caption, "Quit");
  // Waiting for calls takes real time: the virtual clock stays where it was.
  EXPECT_EQ(headless.millis(), clockBefore);
}

TEST(MainThreadPlatform, ErrorDialogEditsRunOnTheOwnerThread) {
  std::ostringstream echo;
  HeadlessPlatform headless(echo);
  std::string error;
  // Three answers are loaded: two edits and then an exit. The edit callback is therefore expected
  // to run twice before the dialog ends.
  ASSERT_TRUE(headless.loadTimelineText("1 answer edit\n1 answer edit\n1 answer exit", error))
      << error;
  MainThreadPlatform platform(headless);

  // The callback appends here without a lock; the final check expects every append on the single
  // serving thread.
  std::vector<std::thread::id> editThreads;
  std::atomic<bool> gameDone = false;
  std::thread game([&] {
    // The dialog request is made from the game thread, but its edit callback is expected to run
    // where the dialog runs, on the owner.
    platform.showErrorDialog({"QUILLO Debug Info.", "error", true, true}, [&] {
      editThreads.push_back(std::this_thread::get_id());
      // A platform call from the edit runs directly instead of waiting for
      // the owner, which is busy with the dialog.
      platform.setWindowTitle(noWindow, "opened");
    });
    gameDone = true;
  });
  platform.serveCalls([&] { return gameDone.load(); });
  game.join();

  // Both edits must have run on the test thread, which served calls, and not on the game thread
  // that asked for the dialog.
  EXPECT_EQ(editThreads, std::vector<std::thread::id>(2, std::this_thread::get_id()));
  ASSERT_EQ(headless.errorDialogs.size(), 1u);
  // The headless platform recorded one dialog with two edits, matching the two edit answers in the
  // timeline.
  EXPECT_EQ(headless.errorDialogs[0].edits, 2);
}

TEST(MainThreadPlatform, ServeCallsPumpsWhileIdleUntilFinished) {
  RecordingPlatform inner;
  MainThreadPlatform platform(inner);

  // A predicate that is already true returns without a single pump, so the predicate is checked
  // before pumping.
  platform.serveCalls([] { return true; });
  EXPECT_EQ(inner.count("pumpEvents"), 0);

  // With no callers, serveCalls pumps while it waits. With pump counts 0, 1 and 2 the predicate is
  // false; at 3 it is true and serving stops.
  platform.serveCalls([&] { return inner.count("pumpEvents") >= 3; });
  // Exactly 3, not more, shows the predicate is checked again after each pump and before the next
  // one.
  EXPECT_EQ(inner.count("pumpEvents"), 3);
  // count reads the records without adding any, so three records means serving called nothing on
  // the inner platform but pumpEvents.
  EXPECT_EQ(inner.calls().size(), 3u);  // nothing else was called
}

// The inner createWindow throws on the owner thread; the exception must be rethrown on the game
// thread that made the call.
TEST(MainThreadPlatform, ExceptionOfTheInnerCallReachesTheCaller) {
  RecordingPlatform inner;
  MainThreadPlatform platform(inner);

  std::string thrown;
  std::thread::id caughtOn;
  WindowId afterwards = noWindow;
  std::atomic<bool> gameDone = false;
  std::thread game([&] {
    WindowDesc failing;
    failing.title = "fail";
    try {
      platform.createWindow(failing);
    } catch (const std::runtime_error& error) {
      thrown = error.what();
      caughtOn = std::this_thread::get_id();
    }
    WindowDesc working;
    working.clientWidth = 7;
    afterwards = platform.createWindow(working);
    gameDone = true;
  });
  // Taken before join, because a joined std::thread no longer reports the id of the thread it ran.
  const std::thread::id gameThread = game.get_id();
  platform.serveCalls([&] { return gameDone.load(); });
  game.join();

  EXPECT_EQ(thrown, "no window today");
  // The exception must surface on the thread that asked for the window, not on the serving thread.
  EXPECT_EQ(caughtOn, gameThread);
  // The second call returns the requested width 7, which shows serving went on after the first
  // call threw.
  EXPECT_EQ(afterwards, 7);  // the owner went on serving
}

// Two game threads forward calls at the same time; each must receive the result of its own call.
TEST(MainThreadPlatform, CallersTakeTurnsAndGetTheirOwnResults) {
  RecordingPlatform inner;
  MainThreadPlatform platform(inner);
  constexpr int callsEach = 200;

  std::atomic<int> callersDone = 0;
  int wrongResults[2] = {0, 0};
  // Caller 0 asks for widths 0 to 199 and caller 1 for 1000 to 1199. The ranges never overlap, so
  // a result that reached the wrong caller counts as a miss.
  auto caller = [&](int index) {
    for (int i = 0; i < callsEach; ++i) {
      WindowDesc desc;
      desc.clientWidth = index * 1000 + i;
      // Each thread writes only its own element of wrongResults, and the test reads them after
      // join.
      wrongResults[index] += platform.createWindow(desc) != desc.clientWidth;
    }
    ++callersDone;
  };
  std::thread first(caller, 0);
  std::thread second(caller, 1);
  // Serving stops once both callers have incremented callersDone, which each does only after its
  // last call returned.
  platform.serveCalls([&] { return callersDone.load() == 2; });
  first.join();
  second.join();

  EXPECT_EQ(wrongResults[0], 0);
  EXPECT_EQ(wrongResults[1], 0);
  // 400 records in total means no forwarded call was lost or run twice.
  EXPECT_EQ(inner.count("createWindow"), 2 * callsEach);
}

}  // namespace
}  // namespace quillo
