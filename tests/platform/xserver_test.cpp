// The SDL backend in a real X server: Xvfb, with xdotool playing the user.
// quillo runs a game that writes what its key tables show into variables,
// and the platform drags a window, warps the mouse, makes cursors and shows
// its own dialog.
// Skipped where Xvfb or xdotool is not installed.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_platform.h"
#include "support/file_io.h"
#include "support/test_game.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace quillo {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The program of that name on the PATH; none when it is not installed.
std::optional<fs::path> findProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> ownEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

// A program we started: ended (killed if need be) and reaped when dropped, so
// that nothing outlives the test, whatever failed.
class Child {
 public:
  // Starts `argv` (never through a shell) with this environment, its output
  // and errors into files. Descriptors without close-on-exec stay open in it.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const fs::path& output, const fs::path& errors) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int number) const {
    if (pid_ > 0 && !status_) kill(pid_, number);
  }
  // Waits up to `limit` for the end: the exit code (128 + signal), or none
  // while it still runs.
  std::optional<int> waitFor(milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (pid_ > 0 && !status_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else if (Clock::now() >= deadline) {
        break;
      } else {
        std::this_thread::sleep_for(milliseconds(10));
      }
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Xvfb on a display of its own choosing, stopped with the test.
class XServer {
 public:
  // Empty `error` when the server answers.
  explicit XServer(const fs::path& xvfb, const fs::path& logFolder, std::string& error) {
    // The server writes its display number into this pipe once it accepts
    // clients; only the writing end goes to the child.
    int ends[2];
    if (pipe(ends) != 0) {
      error = "no pipe";
      return;
    }
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    const fs::path log = logFolder / "xvfb.txt";
    server_ = std::make_unique<Child>(
        std::vector<std::string>{xvfb.string(), "-displayfd", std::to_string(ends[1]), "-screen",
                                 "0", "1024x768x24", "-nolisten", "tcp"},
        ownEnvironment(), "/dev/null", log);
    close(ends[1]);
    std::string number;
    const Clock::time_point deadline = Clock::now() + milliseconds(15000);
    while (server_->started() && number.find('\n') == std::string::npos &&
           Clock::now() < deadline) {
      pollfd ready{ends[0], POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t got = read(ends[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<size_t>(got));
    }
    close(ends[0]);
    if (number.find('\n') == std::string::npos) {
      error = "Xvfb did not start: " + test::readText(log);
      return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
  }

  const std::string& display() const { return display_; }

  // Our environment for a child on this display, with SDL's X11 driver.
  std::vector<std::string> environment() const {
    std::vector<std::string> entries;
    for (const std::string& entry : ownEnvironment()) {
      if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
          !entry.starts_with("SDL_VIDEODRIVER=")) {
        entries.push_back(entry);
      }
    }
    entries.push_back("DISPLAY=" + display_);
    entries.push_back("SDL_VIDEODRIVER=x11");
    return entries;
  }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

class XServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<fs::path> xvfb = findProgram("Xvfb");
    const std::optional<fs::path> xdotool = findProgram("xdotool");
    if (!xvfb || !xdotool) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps.sh)";
    xdotool_ = *xdotool;
    std::string error;
    server_ = std::make_unique<XServer>(*xvfb, folder_.path(), error);
    ASSERT_EQ(error, "");
  }

  // Runs xdotool with these arguments, at most `limit` long: its output, or
  // none when it failed or ran out of time (the reason is added to the test).
  std::optional<std::string> xdotool(const std::vector<std::string>& args,
                                     milliseconds limit = milliseconds(10000)) {
    std::vector<std::string> argv{xdotool_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path output = folder_.path() / "xdotool-out.txt";
    const fs::path errors = folder_.path() / "xdotool-err.txt";
    Child child(argv, server_->environment(), output, errors);
    const std::optional<int> status = child.waitFor(limit);
    if (status == 0) return test::readText(output);
    ADD_FAILURE() << "xdotool " << args.front() << (status ? " failed: " : " timed out: ")
                  << test::readText(errors);
    return std::nullopt;
  }

  test::TempFolder folder_;
  fs::path xdotool_;
  std::unique_ptr<XServer> server_;
};

// A game that records, every frame, what the key tables show: the presses of
// A (65) and of the left button (1), how long A was held, the wheel turned
// forward (5), the last key and click, and the mouse at the click. It ends once
// all were seen and released.
constexpr const char* probeProject = R"(title = "QuilloInputProbe"
size = 320, 240
global int aPresses
global int aLongest
global int leftPresses
global int wheelForward
global int lastKey
global int lastClick
global int clickX
global int clickY
)";
constexpr const char* probeScript = R"(*SYSTEM_START
loop
  if $keyCounter[65] == 1
    aPresses += 1
  end
  if $keyCounter[65] > aLongest
    aLongest = $keyCounter[65]
  end
  if $keyCounter[1] == 1
    leftPresses += 1
    clickX = $mouseX
    clickY = $mouseY
  end
  if $keyCounter[5] > 0
    wheelForward = 1
  end
  if $lastKey != 0
    lastKey = $lastKey
  end
  if $mouseClick != 0
    lastClick = $mouseClick
  end
  if aPresses > 0 && leftPresses > 0 && wheelForward > 0 && $keyCounter[65] < 0 && $keyCounter[1] < 0
    quit
  end
  wait frames=1
end
)";
const char* const probeVariables[] = {"aPresses", "aLongest",  "leftPresses", "wheelForward",
                                      "lastKey",  "lastClick", "clickX",      "clickY"};

// The integer variables of a --dump-variables file by name, the globals
// numbered from 1000 in declaration order.
std::map<std::string, int64_t> probeValues(const std::string& json) {
  std::map<std::string, int64_t> values;
  for (size_t k = 0; k < std::size(probeVariables); ++k) {
    const std::string entry = "{\"number\":" + std::to_string(1000 + k) + ",";
    const size_t found = json.find(entry);
    if (found == std::string::npos) continue;
    const size_t open = json.find("\"values\":[", found);
    if (open == std::string::npos) continue;
    values[probeVariables[k]] = std::strtoll(json.c_str() + open + 10, nullptr, 10);
  }
  return values;
}

// In a sanitised build the engine's leaks are checked by the headless tests.
// Here SDL's X11 driver unloads a library at exit whose globals still hold a
// few small blocks; LeakSanitizer then counts them as leaked (with dlclose
// made a no-op nothing is), and they have no module name to suppress by.
std::vector<std::string> withoutLeakCheck(std::vector<std::string> environment) {
  auto options = std::find_if(environment.begin(), environment.end(), [](const std::string& entry) {
    return entry.starts_with("ASAN_OPTIONS=");
  });
  if (options == environment.end()) {
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  } else {
    *options += ":detect_leaks=0";
  }
  return environment;
}

TEST_F(XServerTest, QuilloSeesKeysClicksAndTheWheel) {
  test::TempFolder game;
  std::ofstream(game.path() / "game.qlp") << probeProject;
  std::ofstream(game.path() / "main.qs") << probeScript;
  const fs::path dump = folder_.path() / "variables.json";
  const fs::path errors = folder_.path() / "quillo-err.txt";
  // About ten seconds at 60 frames a second, should the game never see it all.
  Child quillo(
      {QUILLO_BINARY, game.path().string(), "--frames", "600", "--dump-variables", dump.string()},
      withoutLeakCheck(server_->environment()), "/dev/null", errors);
  ASSERT_TRUE(quillo.started());

  const std::optional<std::string> found = xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "^QuilloInputProbe$"}, milliseconds(20000));
  ASSERT_TRUE(found) << test::readText(errors);
  const std::string window = found->substr(0, found->find('\n'));
  // Without a window manager the focus is given, not asked for. Keys and
  // buttons are held a few frames, as a hand would: the engine samples what is
  // down once a frame.
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
  ASSERT_TRUE(xdotool({"mousemove", "--sync",  "--window",  window,  "40",    "30",    "sleep",
                       "0.3",       "keydown", "a",         "sleep", "0.1",   "keyup", "a",
                       "sleep",     "0.2",     "mousedown", "1",     "sleep", "0.1",   "mouseup",
                       "1",         "sleep",   "0.2",       "click", "4"}));

  const std::optional<int> exitCode = quillo.waitFor(milliseconds(30000));
  ASSERT_TRUE(exitCode) << "quillo did not end\n" << test::readText(errors);
  EXPECT_EQ(*exitCode, 0) << test::readText(errors);
  const std::string json = test::readText(dump);
  const std::map<std::string, int64_t> values = probeValues(json);
  ASSERT_EQ(values.size(), std::size(probeVariables)) << json;
  EXPECT_EQ(values.at("aPresses"), 1);
  EXPECT_GE(values.at("aLongest"), 2) << "A was held for several frames";
  EXPECT_EQ(values.at("lastKey"), 65);
  EXPECT_EQ(values.at("leftPresses"), 1);
  EXPECT_EQ(values.at("lastClick"), 1);
  EXPECT_EQ(values.at("clickX"), 40);
  EXPECT_EQ(values.at("clickY"), 30);
  EXPECT_EQ(values.at("wheelForward"), 1);
}

// At log-out the desktop sends SIGTERM: the game ends at once through its
// normal shutdown, without asking the player, and starts again right after
// (nothing it started keeps its instance lock). Once with the frames on the
// main thread, once on a game thread.
TEST_F(XServerTest, QuilloEndsQuietlyOnSigtermAndStartsAgainAtOnce) {
  test::TempFolder game;
  std::ofstream(game.path() / "main.qs") << "*SYSTEM_START\nloop\n  wait frames=1\nend\n";
  const fs::path errors = folder_.path() / "quillo-err.txt";
  for (const int threaded : {0, 1}) {
    SCOPED_TRACE("threaded = " + std::to_string(threaded));
    std::ofstream(game.path() / "game.qlp")
        << "title = \"QuilloSigterm\"\nsize = 160, 120\nthreaded = " << threaded << "\n";
    Child quillo({QUILLO_BINARY, game.path().string(), "--frames", "3600"},
                 withoutLeakCheck(server_->environment()), "/dev/null", errors);
    ASSERT_TRUE(quillo.started());
    ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--name", "^QuilloSigterm$"},
                        milliseconds(20000)))
        << test::readText(errors);
    quillo.signal(SIGTERM);
    const std::optional<int> exitCode = quillo.waitFor(milliseconds(1000));
    ASSERT_TRUE(exitCode) << "quillo still runs a second after SIGTERM\n" << test::readText(errors);
    EXPECT_EQ(*exitCode, 0) << test::readText(errors);
    EXPECT_EQ(test::readText(errors).find("[message]"), std::string::npos)
        << "nothing was asked: " << test::readText(errors);
  }
}

// The platform itself in this process, on the X server.
class SdlOnXTest : public XServerTest {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    std::string error;
    platform = SdlPlatform::create(error);
    ASSERT_TRUE(platform) << error;
  }
  void TearDown() override {
    platform.reset();
    for (const auto& [name, value] : saved_) {
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
  }

  // Reads events until `done` holds or `limit` has passed.
  template <typename Condition>
  bool pollUntil(Condition done, milliseconds limit = milliseconds(3000)) {
    const Clock::time_point deadline = Clock::now() + limit;
    Event event;
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      while (platform->pollEvent(event)) {
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }

  std::unique_ptr<SdlPlatform> platform;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SdlOnXTest, AWindowGrabbedByItsPictureFollowsTheMouseUntilLetGo) {
  WindowDesc desc;
  desc.title = "drag";
  desc.x = 100;
  desc.y = 100;
  desc.clientWidth = 200;
  desc.clientHeight = 150;
  desc.framed = false;
  desc.visible = true;
  const WindowId window = platform->createWindow(desc);
  ASSERT_NE(window, noWindow) << platform->lastError();
  auto corner = [&] {
    const WindowRect outer = platform->outerRect(window);
    return std::pair(outer.left, outer.top);
  };
  ASSERT_TRUE(pollUntil([&] { return corner() == std::pair(100, 100); }));

  // The mouse goes to a client point of the window, and the user presses
  // there; the engine then asks for the drag.
  platform->warpMouse(window, 50, 40);
  int x = 0;
  int y = 0;
  EXPECT_TRUE(pollUntil([&] {
    platform->screenMousePosition(x, y);
    return x == 150 && y == 140;
  })) << x
      << "," << y;
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  platform->beginWindowDrag(window, 50, 40);
  EXPECT_TRUE(platform->isDragging());

  ASSERT_TRUE(xdotool({"mousemove", "--sync", "400", "300"}));
  EXPECT_TRUE(pollUntil([&] { return corner() == std::pair(350, 260); }))
      << corner().first << "," << corner().second;

  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  EXPECT_TRUE(pollUntil([&] { return !platform->isDragging(); }));
  ASSERT_TRUE(xdotool({"mousemove", "--sync", "600", "500"}));
  pollUntil([] { return false; }, milliseconds(300));  // time for a wrong move to show
  EXPECT_EQ(corner(), std::pair(350, 260));
}

TEST_F(SdlOnXTest, KeysClicksAndTheWheelArriveAsEvents) {
  WindowDesc desc;
  desc.title = "events";
  desc.clientWidth = 160;
  desc.clientHeight = 120;
  desc.visible = true;
  const WindowId window = platform->createWindow(desc);
  ASSERT_NE(window, noWindow) << platform->lastError();
  const std::optional<std::string> found =
      xdotool({"search", "--sync", "--onlyvisible", "--name", "^events$"});
  ASSERT_TRUE(found);
  const std::string xWindow = found->substr(0, found->find('\n'));
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", xWindow}));
  ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", xWindow, "40", "30", "keydown", "a",
                       "keyup", "a", "click", "1", "click", "4"}));

  std::vector<std::string> seen;
  const std::vector<std::string> expected = {"keyDown 65", "keyUp 65", "mouseDown 0 at 40,30",
                                             "mouseUp 0 at 40,30", "wheel 120 at 40,30"};
  pollUntil([&] {
    Event event;
    while (platform->pollEvent(event)) {
      const std::string at = " at " + std::to_string(event.x) + "," + std::to_string(event.y);
      switch (event.kind) {
        case EventKind::keyDown:
        case EventKind::keyUp:
          seen.push_back((event.kind == EventKind::keyDown ? "keyDown " : "keyUp ") +
                         std::to_string(event.key));
          break;
        case EventKind::mouseDown:
        case EventKind::mouseUp:
          seen.push_back((event.kind == EventKind::mouseDown ? "mouseDown " : "mouseUp ") +
                         std::to_string(event.button) + at);
          break;
        case EventKind::wheel:
          seen.push_back("wheel " + std::to_string(event.delta) + at);
          break;
        default:
          break;
      }
    }
    return seen.size() >= expected.size();
  });
  EXPECT_EQ(seen, expected);
}

TEST_F(SdlOnXTest, CursorsModesAndFullScreen) {
  WindowDesc desc;
  desc.title = "cursor";
  desc.visible = true;
  const WindowId window = platform->createWindow(desc);
  ASSERT_NE(window, noWindow) << platform->lastError();

  platform->setSystemCursor(CursorShape::hand);
  SDL_Cursor* const hand = SDL_GetCursor();
  EXPECT_NE(hand, SDL_GetDefaultCursor());
  platform->setSystemCursor(CursorShape::arrow);
  platform->setSystemCursor(CursorShape::hand);
  EXPECT_EQ(SDL_GetCursor(), hand) << "system cursors are made once";

  const uint32_t picture[] = {0xFF0000FF, 0x00000000, 0x80FFFFFF, 0xFF00FF00};
  ASSERT_TRUE(platform->setImageCursor(picture, 2, 2, 9, 9)) << SDL_GetError();
  SDL_Cursor* const image = SDL_GetCursor();
  EXPECT_NE(image, hand);
  EXPECT_FALSE(platform->setImageCursor(picture, 0, 0, 0, 0));
  EXPECT_EQ(SDL_GetCursor(), image);

  // Xvfb's one screen: 24-bit colour kept in 32 bits, as Windows counts it.
  EXPECT_EQ(platform->monitors(), (std::vector<WindowRect>{{0, 0, 1024, 768}}));
  EXPECT_EQ(platform->desktopBitDepth(), 32);
  const std::vector<DisplayMode> modes = platform->displayModes(0);
  EXPECT_NE(std::find(modes.begin(), modes.end(), DisplayMode{1024, 768, 32}), modes.end());

  // Xvfb has no other mode to switch to; its own is taken as it is.
  EXPECT_FALSE(platform->setFullScreen(window, FullScreenKind::exclusive, 0, {800, 600, 32}));
  EXPECT_TRUE(platform->setFullScreen(window, FullScreenKind::exclusive, 0, {1024, 768, 32}))
      << platform->lastError();
  EXPECT_TRUE(SDL_GetWindowFlags(platform->sdlWindow(window)) & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(platform->setFullScreen(window, FullScreenKind::off, 0, {}));
  EXPECT_FALSE(SDL_GetWindowFlags(platform->sdlWindow(window)) & SDL_WINDOW_FULLSCREEN);
}

// The engine's own dialog in a real X server, where SDL's message box would
// show Japanese as garbage: the player types ASCII over the selected initial
// text, pastes Japanese with Ctrl+V, and the box keeps characters up to its
// limit.
// Xlib's input method keeps a few bytes in the locale modules it loads and
// unloads by itself; LeakSanitizer then reports them from an unknown module,
// which no suppression can name. What this thread allocates while one of
// these lives is not counted as a leak.
class XlibInputMethodLeaksIgnored {
 public:
  XlibInputMethodLeaksIgnored() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~XlibInputMethodLeaksIgnored() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  XlibInputMethodLeaksIgnored(const XlibInputMethodLeaksIgnored&) = delete;
  XlibInputMethodLeaksIgnored& operator=(const XlibInputMethodLeaksIgnored&) = delete;
};

TEST_F(SdlOnXTest, AskTextTakesTypingAndAPasteUpToItsLimit) {
  ASSERT_TRUE(platform->setClipboardText("日本語のテキスト"));
  TextRequest request;
  request.caption = "QuilloAskText";
  request.prompt = "名前を入力してください";
  request.initialText = "名無し";
  request.maxCharacters = 8;
  request.cancellable = true;
  // The player works on a thread of its own while this one runs the dialog.
  std::thread player([&] {
    const std::optional<std::string> found = xdotool(
        {"search", "--sync", "--onlyvisible", "--name", "^QuilloAskText$"}, milliseconds(20000));
    if (!found) return;
    const std::string window = found->substr(0, found->find('\n'));
    const bool played = xdotool({"windowfocus", "--sync", window}) &&
                        xdotool({"sleep", "0.3", "type", "--delay", "60", "abc"}) &&
                        xdotool({"sleep", "0.3", "key", "ctrl+v", "sleep", "0.5", "key", "Return"});
    // Whatever failed, the dialog must not wait for ever.
    if (!played) xdotool({"key", "--window", window, "Escape"});
  });
  std::optional<TextAnswer> answer;
  {
    const XlibInputMethodLeaksIgnored ignored;
    answer = platform->askText(request);
  }
  player.join();
  ASSERT_TRUE(answer) << "no dialog window was made";
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->text, "abc日本語のテ");
}

}  // namespace
}  // namespace quillo
