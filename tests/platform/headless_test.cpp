/*
 * Tests the headless platform, which stands in for a real desktop: it parses a timeline text into
 * frame-stamped events and dialog answers, keeps a virtual clock and calendar that move only when
 * told, and keeps window, picture, dialog and audio state for the tests to inspect. Loading a
 * timeline queues its events, frameStarted(n) makes due everything up to frame n + 1, and each
 * pump via pollEvent delivers pushed events first, then due timeline events, updating keyboard and
 * pointer state as it goes. Dialogs take waiting answers that fit them, or a default, and echo
 * each exchange to a stream. Audio is pulled from its source at each frame start in step with
 * virtual time and may be captured to a WAV file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byte_reader.h"
#include "core/engine.h"
#include "platform/headless/calendar_start.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/timeline.h"
#include "support/test_game.h"
#include "vm/system_variables.h"

namespace quillo {

// Field-by-field equality and a readable form, so tables of events compare whole.
bool operator==(const Event& a, const Event& b) {
  // Every field counts, the dropped paths included, so a drop that lost or reordered a path fails
  // even when kind and window match.
  return a.kind == b.kind && a.window == b.window && a.key == b.key && a.button == b.button &&
         a.x == b.x && a.y == b.y && a.delta == b.delta && a.text == b.text &&
         a.dropped == b.dropped;
}

// gtest calls PrintTo to show an event in a failed assertion, so a mismatch lists every field; the
// kind prints as its underlying number.
void PrintTo(const Event& e, std::ostream* out) {
  *out << "{kind " << static_cast<int>(e.kind) << " window " << e.window << " key " << e.key
       << " button " << e.button << " x " << e.x << " y " << e.y << " delta " << e.delta
       << " text \"" << e.text << "\" dropped";
  // A folder prints with a trailing slash, the same mark the timeline uses, so a file and a folder
  // of the same name read differently.
  for (const DroppedPath& path : e.dropped)
    *out << " \"" << path.path << (path.folder ? "/\"" : "\"");
  *out << "}";
}

namespace {

// Builds an expected or injected event: E(EventKind::keyDown).key(65).window(1).
struct E {
  Event event;
  // Every other field keeps the value of a default Event, so a case sets only what the event
  // carries.
  explicit E(EventKind kind) { event.kind = kind; }
  // Each setter assigns and then yields the builder through the comma operator, which lets calls
  // chain.
  E& window(WindowId window) { return event.window = window, *this; }
  E& key(int key) { return event.key = key, *this; }
  E& button(int button) { return event.button = button, *this; }
  E& x(int x) { return event.x = x, *this; }
  E& y(int y) { return event.y = y, *this; }
  E& delta(int delta) { return event.delta = delta, *this; }
  E& text(std::string text) { return event.text = std::move(text), *this; }
  E& dropped(std::vector<DroppedPath> paths) { return event.dropped = std::move(paths), *this; }
  // The implicit conversion lets a built E stand wherever an Event, or an element of a vector of
  // events, is expected.
  operator Event() const { return event; }
};

// A window description that differs from the default only in its title.
WindowDesc titled(std::string title) {
  WindowDesc desc;
  desc.title = std::move(title);
  return desc;
}

// Everything one pump of the event queue returns.
std::vector<Event> pump(HeadlessPlatform& platform) {
  // Collected in delivery order, so a comparison with an expected vector checks order as well as
  // content.
  std::vector<Event> events;
  Event event;
  while (platform.pollEvent(event)) events.push_back(event);
  return events;
}

// --- Timeline parsing --------------------------------------------------------

struct ValidLine {
  std::string line;
  uint64_t frame;
  Event expected;
};

// Each line alone must give exactly one event and no answers. Key codes take decimal or hex with
// 0x or 0X, mouse buttons a name or a number (left 0, right 1, middle 2), and a trailing @N names
// the window.
TEST(TimelineTest, ParsesEveryKindOfEvent) {
  // An unquoted drop takes the rest of the line as one path, blanks and an inner # included, up to
  // an @window or a comment that follows a blank; a trailing slash marks a folder and is removed,
  // though / stays whole. Several paths need double quotes. The largest uint64 frame is accepted.
  const std::vector<ValidLine> cases = {
      {"0 keydown 13", 0, E(EventKind::keyDown).key(13)},
      {"7 keyup 0x1B", 7, E(EventKind::keyUp).key(0x1B)},
      {"7 keydown 0Xff", 7, E(EventKind::keyDown).key(255)},
      {"8 mousemove -5 300", 8, E(EventKind::mouseMove).x(-5).y(300)},
      {"8 mousedown left", 8, E(EventKind::mouseDown).button(0)},
      {"8 mouseup right", 8, E(EventKind::mouseUp).button(1)},
      {"8 mousedown middle", 8, E(EventKind::mouseDown).button(2)},
      {"8 mouseup 2", 8, E(EventKind::mouseUp).button(2)},
      {"9 wheel -120", 9, E(EventKind::wheel).delta(-120)},
      {"9 close", 9, E(EventKind::close)},
      {"9 activate", 9, E(EventKind::activate)},
      {"9 deactivate", 9, E(EventKind::deactivate)},
      {"9 minimise", 9, E(EventKind::minimise)},
      {"9 maximise", 9, E(EventKind::maximise)},
      {"9 restore", 9, E(EventKind::restore)},
      {"9 resize 800 600", 9, E(EventKind::resize).x(800).y(600)},
      {"9 move -10 20", 9, E(EventKind::move).x(-10).y(20)},
      {"9 expose", 9, E(EventKind::expose)},
      {"9 captiondoubleclick", 9, E(EventKind::captionDoubleClick)},
      {"9 systemmenu 30001", 9, E(EventKind::systemMenu).key(30001)},
      {"9 device-reset", 9, E(EventKind::deviceReset)},
      {"9 keydown 65 @2", 9, E(EventKind::keyDown).window(2).key(65)},
      {"9\tclose\t@1  # tabs and a comment", 9, E(EventKind::close).window(1)},
      {"10 drop /home/me/my saves/take#2.png", 10,
       E(EventKind::drop).dropped({{"/home/me/my saves/take#2.png", false}})},
      {"10 drop  spaced.txt   @1 # the window and comment are not part of the path", 10,
       E(EventKind::drop).window(1).dropped({{"spaced.txt", false}})},
      {"10 drop /home/me/saves/", 10, E(EventKind::drop).dropped({{"/home/me/saves", true}})},
      {R"(10 drop "a b.txt"  "/c/"	"/" @2)", 10,
       E(EventKind::drop).window(2).dropped({{"a b.txt", false}, {"/c", true}, {"/", true}})},
      {"18446744073709551615 close", std::numeric_limits<uint64_t>::max(), E(EventKind::close)},
  };
  for (const ValidLine& c : cases) {
    SCOPED_TRACE(c.line);
    Timeline timeline;
    TimelineError error;
    ASSERT_TRUE(parseTimeline(c.line, timeline, error)) << error.message;
    ASSERT_EQ(timeline.events.size(), 1u);
    // Only answer lines fill answers, so an event line must leave the list empty.
    EXPECT_TRUE(timeline.answers.empty());
    EXPECT_EQ(timeline.events[0].frame, c.frame);
    EXPECT_EQ(timeline.events[0].event, c.expected);
  }
}

// Comment lines, empty lines, lines of blanks, carriage returns before newlines and the three
// bytes that open the text are all skipped. Events and answers go to separate lists, each kept in
// file order.
TEST(TimelineTest, SkipsCommentsAndBlankLinesAndKeepsFileOrder) {
  const std::string text =
      "\xEF\xBB\xBF# a script written on Windows\r\n"
      "\r\n"
      "   \t\n"
      "0 keydown 65\r\n"
      "2 answer no # the quit dialog\n"
      "2 keyup 65\n"
      "2 keydown 66\n"
      "5 answer yes";
  Timeline timeline;
  TimelineError error;
  ASSERT_TRUE(parseTimeline(text, timeline, error)) << error.message;
  ASSERT_EQ(timeline.events.size(), 3u);
  EXPECT_EQ(timeline.events[0].event, (E(EventKind::keyDown).key(65)));
  EXPECT_EQ(timeline.events[1].event, (E(EventKind::keyUp).key(65)));
  EXPECT_EQ(timeline.events[2].event, (E(EventKind::keyDown).key(66)));
  // The comment after answer no is dropped, and the answer is kept apart from the frame 2 events
  // around it.
  ASSERT_EQ(timeline.answers.size(), 2u);
  EXPECT_EQ(timeline.answers[0].frame, 2u);
  EXPECT_EQ(timeline.answers[0].answer, MessageAnswer::no);
  EXPECT_EQ(timeline.answers[1].frame, 5u);
  EXPECT_EQ(timeline.answers[1].answer, MessageAnswer::yes);
}

// A text answer keeps all after the word text up to a comment, trimmed of blanks at both ends, and
// an @ in it stays text rather than naming a window; an empty text is allowed. Answers that are
// not buttons carry ok as their button.
TEST(TimelineTest, ParsesEveryKindOfAnswer) {
  const struct {
    std::string line;
    AnswerKind kind;
    MessageAnswer button;
    std::string text;
  } cases[] = {
      {"3 answer cancel", AnswerKind::button, MessageAnswer::cancel, ""},
      {"3 answer edit", AnswerKind::edit, MessageAnswer::ok, ""},
      {"3 answer exit", AnswerKind::exit, MessageAnswer::ok, ""},
      {"3 answer text  山田 太郎 \t# blanks around it and the comment go", AnswerKind::text,
       MessageAnswer::ok, "山田 太郎"},
      {"3 answer text mail me @home", AnswerKind::text, MessageAnswer::ok, "mail me @home"},
      {"3 answer text", AnswerKind::text, MessageAnswer::ok, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Timeline timeline;
    TimelineError error;
    ASSERT_TRUE(parseTimeline(c.line, timeline, error)) << error.message;
    ASSERT_EQ(timeline.answers.size(), 1u);
    EXPECT_EQ(timeline.answers[0].frame, 3u);
    EXPECT_EQ(timeline.answers[0].kind, c.kind);
    EXPECT_EQ(timeline.answers[0].answer, c.button);
    EXPECT_EQ(timeline.answers[0].text, c.text);
  }
}

// A line that must be refused, with a piece of the message it must produce.
struct MalformedLine {
  std::string line;
  std::string reason;  // a part of the message
};

// The bad line is fourth in the text, after a comment, an empty line and a frame 5 event, so the
// count must include skipped lines; that same frame 5 is what makes 4 close go back in time.
// Ranges shown: keys stop below 256 and 0x100, systemmenu below 65536, resize sizes start above
// zero.
TEST(TimelineTest, RejectsMalformedLinesWithTheirLineNumber) {
  const std::vector<MalformedLine> cases = {
      {"x close", "bad frame number 'x'"},
      {"-1 close", "bad frame number '-1'"},
      {"18446744073709551616 close", "bad frame number"},
      {"4 close", "frame 4 comes after frame 5"},
      {"9", "missing event kind"},
      {"9 keypress 65", "unknown event kind 'keypress'"},
      {"9 KEYDOWN 65", "unknown event kind"},
      {"9 keydown", "keydown expects"},
      {"9 keydown 256", "keydown expects"},
      {"9 keydown 0x100", "keydown expects"},
      {"9 keydown 0x", "keydown expects"},
      {"9 keyup A", "keyup expects"},
      {"9 keydown 65 66", "keydown expects"},
      {"9 mousemove 10", "mousemove expects X Y"},
      {"9 mousemove 10 y", "mousemove expects X Y"},
      {"9 mousedown 5", "mousedown expects"},
      {"9 joystick 16 0 0 0", "joystick expects"},
      {"9 joystick 0 70000 0 0", "joystick expects"},
      {"9 joystick 0 1 2", "joystick expects"},
      {"9 joystick 0 1 2 3 @1", "joystick takes no window"},
      {"9 mouseup Left", "mouseup expects"},
      {"9 wheel", "wheel expects"},
      {"9 wheel 1.5", "wheel expects"},
      {"9 close now", "close expects no values"},
      {"9 resize 0 480", "resize expects"},
      {"9 resize 640", "resize expects"},
      {"9 drop", "drop expects a path"},
      {"9 drop @1", "drop expects a path"},
      {R"(9 drop "a" b)", "drop expects a path, or paths each in double quotes"},
      {R"(9 drop "unclosed)", "drop expects"},
      {R"(9 drop "")", "drop expects"},
      {"9 move 10", "move expects X Y"},
      {"9 systemmenu 65536", "systemmenu expects"},
      {"9 systemmenu", "systemmenu expects"},
      {"9 expose now", "expose expects no values"},
      {"9 device-reset 1", "device-reset expects no values"},
      {"9 answer maybe", "answer expects"},
      {"9 answer", "answer expects"},
      {"9 answer ok @1", "answer takes no window"},
      {"9 close @x", "bad window '@x'"},
      {"9 close @-1", "bad window"},
      {"9 close @", "bad window"},
  };
  for (const MalformedLine& c : cases) {
    SCOPED_TRACE(c.line);
    Timeline timeline;
    // An answer the caller already holds, so the test can show a failed parse leaves answers, not
    // only events, untouched.
    timeline.answers.push_back({3, MessageAnswer::cancel});
    TimelineError error;
    ASSERT_FALSE(
        parseTimeline("# header\n\n5 activate\n" + c.line + "\n9 close\n", timeline, error));
    EXPECT_EQ(error.line, 4);
    EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
    // A failed parse leaves the caller's timeline as it was.
    EXPECT_TRUE(timeline.events.empty());
    EXPECT_EQ(timeline.answers.size(), 1u);
  }
}

// --- Clock -------------------------------------------------------------------

TEST(HeadlessClockTest, MovesOnlyBySleepingAndWraps) {
  // Worked: 16 ms of sleep and 17 of advance give 33; a sleep of 2^32 - 1 ms then wraps the 32-bit
  // count to 33 - 1 = 32. Reading millis twice shows reading alone never moves time.
  HeadlessPlatform platform;
  EXPECT_EQ(platform.millis(), 0u);
  EXPECT_EQ(platform.millis(), 0u);
  platform.sleep(16);
  platform.advance(17);
  EXPECT_EQ(platform.millis(), 33u);
  platform.sleep(std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(platform.millis(), 32u);
}

// --- Calendar ----------------------------------------------------------------

// Sets the local time zone for the life of the object.
class ScopedTimeZone {
 public:
  // The old TZ is kept only when one was set, so the destructor can tell restoring it from
  // removing it.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ; without it localtime and mktime could keep using the
    // previous zone.
    tzset();
  }
  ~ScopedTimeZone() {
    // Puts TZ back as it was, or unsets it, then rereads it, so later tests see the zone they
    // started with.
    old_ ? setenv("TZ", old_->c_str(), 1) : unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Only the exact form YYYY-MM-DDTHH:MM:SS with fixed-width fields is read, as local time, and
// returned as milliseconds since 1970 UTC; in this zone 09:00 on 1 January 1970 is zero.
TEST(HeadlessCalendarTest, ReadsALocalDateAndTimeStrictly) {
  // Nine hours ahead of UTC all year, so a local reading shows in the result.
  ScopedTimeZone japan("JST-9");
  const std::pair<std::string_view, int64_t> valid[] = {
      {"1970-01-01T09:00:00", 0},
      {"1970-01-01T08:59:59", -1000},  // the second mktime also answers for a failure
      {"2024-02-29T13:45:30", 1709181930000},
      {"2000-01-01T00:00:00", 946652400000},
  };
  for (const auto& [text, millis] : valid) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseCalendarStart(text), std::optional<int64_t>(millis));
  }
  // Refused: missing or extra parts, a blank or lowercase t as separator, fields of the wrong
  // width, a sign, a stray character, and any month, day, hour, minute or second outside its
  // calendar range, 29 February of years that are not leap years included.
  const std::string_view malformed[] = {
      "",
      "2024-02-29",
      "2024-02-29T13:45",
      "2024-02-29 13:45:30",
      "2024-02-29t13:45:30",
      "2024-02-29T13:45:3",
      "2024-02-29T13:45:300",
      "2024-2-29T013:45:30",
      "+024-02-29T13:45:30",
      "2024-02-29T13:45:3x",
      "2023-02-29T00:00:00",  // not a leap year
      "1900-02-29T00:00:00",  // nor is a century not divisible by 400
      "2024-00-10T00:00:00",
      "2024-13-01T00:00:00",
      "2024-04-31T00:00:00",
      "2024-01-00T00:00:00",
      "2024-01-01T24:00:00",
      "2024-01-01T23:60:00",
      "2024-01-01T23:59:60",
  };
  for (std::string_view text : malformed) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseCalendarStart(text), std::nullopt);
  }
}

// wallClockMillis is the calendar start plus elapsed virtual time kept in 64 bits: after 1500 ms
// and a sleep of 2^32 - 1 ms, millis wraps to 1499 while the wall clock holds the full sum, and a
// new start shifts that sum by the start alone.
TEST(HeadlessCalendarTest, StartsAtTheDefaultAndKeepsCountingWhenTheClockWraps) {
  HeadlessPlatform platform;
  const int64_t start = *parseCalendarStart(defaultCalendarStart);
  EXPECT_EQ(platform.wallClockMillis(), start);
  platform.sleep(1500);
  EXPECT_EQ(platform.wallClockMillis(), start + 1500);
  platform.sleep(std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(platform.millis(), 1499u);
  EXPECT_EQ(platform.wallClockMillis(), start + 1500 + std::numeric_limits<uint32_t>::max());
  platform.setCalendarStart(-5000);
  EXPECT_EQ(platform.wallClockMillis(),
            -5000 + 1500 + int64_t{std::numeric_limits<uint32_t>::max()});
}

// The date variables read the calendar of the run, and the frames move it: a
// run that starts two seconds before a new year sees the year turn.
TEST(HeadlessCalendarTest, TheDateVariablesFollowTheCalendarFrameByFrame) {
  // A fixed zone, so 23:59:58 local yields the same date fields on any machine.
  ScopedTimeZone japan("JST-9");
  // The run moves into the game folder; the tests after this one need the folder
  // they started in.
  struct KeepCurrentFolder {
    // Taken before the engine runs; the destructor returns there even when an ASSERT leaves the
    // test early.
    std::filesystem::path folder = std::filesystem::current_path();
    ~KeepCurrentFolder() { std::filesystem::current_path(folder); }
  } keepCurrentFolder;
  test::GameFolder game;
  test::RecordingPlatform platform;
  // Two seconds before midnight on the last day of a year, so about three seconds of frames carry
  // every date field over.
  platform.setCalendarStart(*parseCalendarStart("2023-12-31T23:59:58"));
  Engine engine(platform);
  engine.errors.dialogEnabled = 0;
  // The loop stops after 180 frames; the frameCounter check below confirms all of them ran.
  engine.loop.frameLimit = 180;

  // Year, month, day, day of the week, hour, minute, second, millisecond.
  using Fields = std::vector<int64_t>;
  // Reads the eight date elements of system variable 0, in the order listed above.
  auto now = [&] {
    Fields fields;
    for (int element = 0; element < 8; ++element) {
      fields.push_back(systemInteger(engine, 0, element));
    }
    return fields;
  };
  Fields firstFrame;
  uint32_t firstFrameMillis = 0;
  // Sampled at frame 1, with the clock read at the same moment, so the expected second and
  // millisecond can be derived from it.
  platform.onFrame = [&](uint64_t frame) {
    if (frame != 1) return;
    firstFrame = now();
    firstFrameMillis = platform.millis();
  };
  LaunchRequest launch;
  launch.gameFolder = game.path();
  ASSERT_EQ(winMain(engine, launch), 0);
  ASSERT_EQ(engine.loop.frameCounter, 180u);

  // Under 2000 ms keeps 58 + millis / 1000 at most 59, so the first reading is still before
  // midnight. The day of the week reads 0 on 31 December 2023 and 1 on the day after.
  ASSERT_LT(firstFrameMillis, 2000u);
  EXPECT_EQ(firstFrame, (Fields{2023, 12, 31, 0, 23, 59, 58 + firstFrameMillis / 1000,
                                firstFrameMillis % 1000}));
  // 180 frames at 60 a second move the clock by three seconds.
  const uint32_t elapsed = platform.millis();
  ASSERT_GE(elapsed, 2900u);
  ASSERT_LT(elapsed, 3100u);
  // Worked: elapsed 3016 gives (58000 + 3016) / 1000 - 60 = 61 - 60 = 1 second past midnight, and
  // 16 milliseconds.
  const int64_t secondsPastMidnight = (58000 + elapsed) / 1000 - 60;
  EXPECT_EQ(now(), (Fields{2024, 1, 1, 1, 0, 0, secondsPastMidnight, elapsed % 1000}));
}

// --- Scripted input ----------------------------------------------------------

TEST(HeadlessInputTest, ReleasesEachFramesEventsInThePumpBeforeIt) {
  HeadlessPlatform platform;
  // Events name window 0 unless they carry @N, and this creates it.
  platform.createWindow({});
  std::string error;
  ASSERT_TRUE(
      platform.loadTimelineText("0 activate\n"
                                "1 keydown 65\n"
                                "1 keyup 65\n"
                                "3 close\n",
                                error))
      << error;

  // Before the first frame (frame 1) the events of frames 0 and 1 are due.
  EXPECT_EQ(pump(platform),
            (std::vector<Event>{E(EventKind::activate), E(EventKind::keyDown).key(65),
                                E(EventKind::keyUp).key(65)}));
  // frameStarted(n) makes due the events up to frame n + 1: frame 1 adds frame 2, which has none,
  // frame 2 adds frame 3 with the close, and frame 3 finds nothing left.
  platform.frameStarted(1);
  EXPECT_TRUE(pump(platform).empty());
  platform.frameStarted(2);
  EXPECT_EQ(pump(platform), std::vector<Event>{E(EventKind::close)});
  platform.frameStarted(3);
  EXPECT_TRUE(pump(platform).empty());
}

// Announcing frame 7 at once releases frames 2 and 5, both at most 8, in file order, while frame 9
// stays queued.
TEST(HeadlessInputTest, LateAnnouncementReleasesEverythingDueInOrder) {
  HeadlessPlatform platform;
  std::string error;
  ASSERT_TRUE(platform.loadTimelineText("2 keydown 1\n5 keydown 2\n9 keydown 3\n", error));
  platform.frameStarted(7);
  EXPECT_EQ(pump(platform),
            (std::vector<Event>{E(EventKind::keyDown).key(1), E(EventKind::keyDown).key(2)}));
}

TEST(HeadlessInputTest, DeliveredEventsDriveKeyboardAndPointer) {
  // Delivery, not loading, sets the state: a held key reads 0x80 and a released one 0, and mouse
  // buttons share the table, left as code 1 and right as code 2.
  HeadlessPlatform platform;
  platform.createWindow({});
  platform.createWindow({});
  std::string error;
  ASSERT_TRUE(
      platform.loadTimelineText("0 keydown 0x10\n"
                                "0 keydown 0x41\n"
                                "0 mousemove 120 45\n"
                                "0 mousemove 7 8 @1\n"
                                "0 mousedown left\n"
                                "0 mousedown right @1\n"
                                "2 keyup 0x41\n"
                                "2 mouseup right @1\n"
                                "2 wheel 120 @1\n",
                                error))
      << error;

  uint8_t keys[256];
  platform.keyboardState(keys);
  EXPECT_EQ(keys[0x41], 0) << "nothing is delivered before the pump";

  std::vector<Event> events = pump(platform);
  // Frame 0 gives six events: two key downs, two moves and two clicks.
  ASSERT_EQ(events.size(), 6u);
  // A click happens where the pointer of its window last moved.
  EXPECT_EQ(events[4], (E(EventKind::mouseDown).button(0).x(120).y(45)));
  EXPECT_EQ(events[5], (E(EventKind::mouseDown).window(1).button(1).x(7).y(8)));

  platform.keyboardState(keys);
  for (int code = 0; code < 256; ++code) {
    // The left button went down on window 0 and the right on window 1, yet both mark the one
    // keyboard table.
    const bool down = code == 0x10 || code == 0x41 || code == 0x01 || code == 0x02;
    EXPECT_EQ(keys[code], down ? 0x80 : 0) << "key " << code;
  }
  int x = -1, y = -1;
  // Each window keeps its own last pointer position.
  platform.mousePosition(0, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(120, 45));
  platform.mousePosition(1, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(7, 8));

  platform.frameStarted(1);
  events = pump(platform);
  ASSERT_EQ(events.size(), 3u);
  // A wheel event also takes the last pointer position of its window, here 7, 8 on window 1.
  EXPECT_EQ(events[2], (E(EventKind::wheel).window(1).x(7).y(8).delta(120)));
  platform.keyboardState(keys);
  EXPECT_EQ(keys[0x41], 0);
  EXPECT_EQ(keys[0x02], 0);
  // The shift code and the left button, never released, stay down across frames.
  EXPECT_EQ(keys[0x10], 0x80);
  EXPECT_EQ(keys[0x01], 0x80);
}

// Pushed events come before the timeline's even though the timeline was loaded first, and they
// move keyboard and pointer state the way timeline events do.
TEST(HeadlessInputTest, PushedEventsComeFirstAndCountAsInput) {
  HeadlessPlatform platform;
  WindowDesc acceptingDrops;
  // The drop is only delivered because this window accepts drops.
  acceptingDrops.acceptsDrops = true;
  platform.createWindow(acceptingDrops);
  std::string error;
  ASSERT_TRUE(platform.loadTimelineText("0 keydown 66\n", error));
  platform.pushEvent(E(EventKind::keyDown).key(65));
  platform.pushEvent(E(EventKind::mouseMove).x(3).y(4));
  platform.pushEvent(E(EventKind::drop).dropped({{"/tmp/a b.txt", false}}));

  EXPECT_EQ(pump(platform),
            (std::vector<Event>{E(EventKind::keyDown).key(65), E(EventKind::mouseMove).x(3).y(4),
                                E(EventKind::drop).dropped({{"/tmp/a b.txt", false}}),
                                E(EventKind::keyDown).key(66)}));
  uint8_t keys[256];
  platform.keyboardState(keys);
  EXPECT_EQ(keys[65], 0x80);
  int x = 0, y = 0;
  platform.mousePosition(0, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(3, 4));
}

TEST(HeadlessInputTest, FailedLoadKeepsThePreviousTimeline) {
  HeadlessPlatform platform;
  std::string error;
  ASSERT_TRUE(platform.loadTimelineText("0 close\n", error));
  EXPECT_FALSE(platform.loadTimelineText("0 activate\n0 bogus\n", error));
  EXPECT_EQ(error, "line 2: unknown event kind 'bogus'");
  EXPECT_EQ(pump(platform), std::vector<Event>{E(EventKind::close)});
}

TEST(HeadlessInputTest, LoadsATimelineFileAndNamesItInErrors) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("quillo_headless_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path good = folder / "good.timeline";
  const std::filesystem::path bad = folder / "bad.timeline";
  std::ofstream(good) << "# start\n0 keydown 13\n";
  std::ofstream(bad) << "0 keydown 13\n\n1 mousemove 1\n";

  HeadlessPlatform platform;
  std::string error;
  EXPECT_TRUE(platform.loadTimeline(good, error)) << error;
  EXPECT_FALSE(platform.loadTimeline(bad, error));
  EXPECT_EQ(error, bad.string() + ":3: mousemove expects X Y");
  // A file that cannot be opened is refused with its name in the message; the good timeline loaded
  // earlier stays in place.
  EXPECT_FALSE(platform.loadTimeline(folder / "missing.timeline", error));
  EXPECT_NE(error.find("missing.timeline"), std::string::npos) << error;
  EXPECT_EQ(pump(platform), std::vector<Event>{E(EventKind::keyDown).key(13)});

  std::filesystem::remove_all(folder);
}

// --- Windows -----------------------------------------------------------------

TEST(HeadlessWindowTest, KeepsStatePerWindow) {
  // Ids count up from 0, each window keeps its own description, and resize and minimise events
  // change the window they name once pumped.
  HeadlessPlatform platform;
  EXPECT_EQ(platform.createWindow(titled("first")), 0);
  EXPECT_EQ(platform.createWindow(titled("second")), 1);
  platform.showWindow(1, true);
  platform.setWindowTitle(1, "renamed");
  platform.setWindowResizable(1, true);
  platform.pushEvent(E(EventKind::resize).window(1).x(800).y(600));
  platform.pushEvent(E(EventKind::minimise).window(1));
  // The events only take effect on delivery, so the pump must come before the state is read.
  pump(platform);

  const HeadlessPlatform::WindowState* first = platform.window(0);
  const HeadlessPlatform::WindowState* second = platform.window(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->desc.title, "first");
  EXPECT_FALSE(first->desc.visible);
  EXPECT_FALSE(first->minimised);
  EXPECT_EQ(second->desc.title, "renamed");
  EXPECT_TRUE(second->desc.visible);
  EXPECT_TRUE(second->desc.resizable);
  EXPECT_TRUE(second->minimised);
  EXPECT_EQ(second->desc.clientWidth, 800);
  EXPECT_EQ(second->desc.clientHeight, 600);

  platform.destroyWindow(0);
  EXPECT_EQ(platform.window(0), nullptr);
  // After window 0 is destroyed the next id is 2; unknown and negative ids give null.
  EXPECT_EQ(platform.createWindow({}), 2) << "ids are not reused";
  EXPECT_EQ(platform.window(7), nullptr);
  EXPECT_EQ(platform.window(-1), nullptr);
}

// A window draws accelerated only when its description asks and refuseAcceleratedDrawing has not
// been called; noWindow never does.
TEST(HeadlessWindowTest, GrantsTheGpuToWindowsThatAskUnlessATestRefusesIt) {
  HeadlessPlatform platform;
  WindowDesc accelerated = titled("gpu");
  accelerated.accelerated = true;
  const WindowId gpu = platform.createWindow(accelerated);
  const WindowId cpu = platform.createWindow(titled("cpu"));
  EXPECT_TRUE(platform.drawsAccelerated(gpu));
  EXPECT_FALSE(platform.drawsAccelerated(cpu));
  EXPECT_FALSE(platform.drawsAccelerated(noWindow));
  platform.refuseAcceleratedDrawing();
  EXPECT_FALSE(platform.drawsAccelerated(gpu));
  // Nothing holds the screen saver back until the engine asks.
  EXPECT_FALSE(platform.screenSaverBlocked());
}

TEST(HeadlessWindowTest, KeepsGeometryByFixedFrameRules) {
  // Worked: margins are left 3, top 26, right 3, bottom 3, and rectangles hold edges, so a 320x240
  // client at 50, 40 has right 50 + 3 + 320 + 3 = 376 and bottom 40 + 26 + 240 + 3 = 309.
  HeadlessPlatform platform;
  platform.setWorkArea({0, 0, 1000, 700});
  WindowDesc framed;
  framed.x = 50;
  framed.y = 40;
  framed.clientWidth = 320;
  framed.clientHeight = 240;
  const WindowId window = platform.createWindow(framed);
  EXPECT_EQ(platform.frameMargins(window), (WindowRect{3, 26, 3, 3}));
  EXPECT_EQ(platform.outerRect(window), (WindowRect{50, 40, 376, 309}));
  EXPECT_EQ(platform.clientRect(window), (WindowRect{0, 0, 320, 240}));

  // A sizing border thickens the frame around the same client area.
  platform.setWindowResizable(window, true);
  // Margins grow to 7, 30, 7, 7: right 50 + 7 + 320 + 7 = 384, bottom 40 + 30 + 240 + 7 = 317.
  EXPECT_EQ(platform.outerRect(window), (WindowRect{50, 40, 384, 317}));
  platform.moveWindow(window, -5, 7);
  platform.setClientSize(window, 100, 50);
  // Right -5 + 7 + 100 + 7 = 109, bottom 7 + 30 + 50 + 7 = 94.
  EXPECT_EQ(platform.outerRect(window), (WindowRect{-5, 7, 109, 94}));

  // Maximised, the frame fills the work area; minimising and restoring keeps
  // it maximised, a second restore brings the rectangle back.
  platform.maximiseWindow(window);
  EXPECT_EQ(platform.outerRect(window), (WindowRect{0, 0, 1000, 700}));
  // The client is the work area less the sizing frame: 1000 - 14 = 986 and 700 - 37 = 663.
  EXPECT_EQ(platform.clientRect(window), (WindowRect{0, 0, 986, 663}));
  platform.minimiseWindow(window);
  EXPECT_TRUE(platform.isMinimised(window));
  platform.restoreWindow(window);
  EXPECT_FALSE(platform.isMinimised(window));
  EXPECT_EQ(platform.outerRect(window), (WindowRect{0, 0, 1000, 700}));
  platform.restoreWindow(window);
  EXPECT_EQ(platform.outerRect(window), (WindowRect{-5, 7, 109, 94}));

  WindowDesc borderless;
  borderless.framed = false;
  EXPECT_EQ(platform.frameMargins(platform.createWindow(borderless)), WindowRect{});
  // A window id that was never created gives an empty rectangle.
  EXPECT_EQ(platform.outerRect(99), WindowRect{});
}

TEST(HeadlessWindowTest, KeepsStackingShapeAndDrops) {
  // New windows go on top, so creation order comes out reversed; a topmost window stays above
  // every window that is moved.
  HeadlessPlatform platform;
  WindowDesc accepting;
  accepting.acceptsDrops = true;
  const WindowId a = platform.createWindow(accepting);
  const WindowId b = platform.createWindow({});
  const WindowId c = platform.createWindow({});
  EXPECT_EQ(platform.stackingOrder(), (std::vector<WindowId>{c, b, a}));
  platform.setTopmost(a, true);
  platform.placeInZOrder(c, ZPlace::bottom, noWindow);
  EXPECT_EQ(platform.stackingOrder(), (std::vector<WindowId>{a, b, c}));
  // Behind c puts b directly under c.
  platform.placeInZOrder(b, ZPlace::behind, c);
  EXPECT_EQ(platform.stackingOrder(), (std::vector<WindowId>{a, c, b}));
  platform.bringToForeground(b);
  EXPECT_EQ(platform.foreground(), b);
  EXPECT_EQ(platform.stackingOrder(), (std::vector<WindowId>{a, b, c})) << "topmost stays above";

  EXPECT_FALSE(platform.window(a)->shape.has_value());
  const std::vector<WindowRect> shape = {{1, 0, 3, 1}, {0, 1, 4, 2}};
  platform.setWindowShape(a, shape);
  // The shape is kept as given, a list of rectangles.
  EXPECT_EQ(platform.window(a)->shape, shape);
  platform.flashWindow(a, 3, 250);
  EXPECT_EQ(std::pair(platform.window(a)->flashCount, platform.window(a)->flashInterval),
            std::pair(3, 250));

  // Only a window that accepts drops receives them.
  platform.pushEvent(E(EventKind::drop).window(b).dropped({{"/x", false}}));
  platform.pushEvent(E(EventKind::drop).window(a).dropped({{"/y", false}}));
  // The drop for b is discarded, not held back, so only the drop for a arrives.
  EXPECT_EQ(pump(platform),
            std::vector<Event>{E(EventKind::drop).window(a).dropped({{"/y", false}})});
}

TEST(HeadlessWindowTest, PresentCopiesThePictureRowByRow) {
  // present copies width pixels from each row and steps by the pitch, so the filler past the third
  // pixel never reaches the picture.
  HeadlessPlatform platform;
  const WindowId window = platform.createWindow({});
  EXPECT_FALSE(platform.lastPresented(window).has_value());

  // A 3x2 picture inside a buffer 5 pixels wide.
  std::vector<uint32_t> buffer = {1, 2, 3, 0xDEAD, 0xDEAD,  //
                                  4, 5, 6, 0xDEAD, 0xDEAD};
  platform.present(window, buffer.data(), 3, 2, 5);
  buffer.assign(buffer.size(), 0);  // the platform must own its copy

  std::optional<Picture> picture = platform.lastPresented(window);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 3);
  EXPECT_EQ(picture->height, 2);
  EXPECT_EQ(picture->pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(platform.presentCount(window), 1);
  EXPECT_FALSE(platform.lastPresented(platform.createWindow({})).has_value());

  platform.destroyWindow(window);
  // Destroying the window drops its picture and resets its count.
  EXPECT_FALSE(platform.lastPresented(window).has_value());
  EXPECT_EQ(platform.presentCount(window), 0);
}

TEST(HeadlessWindowTest, PresentReusesTheStoredPictureWhileTheSizeHolds) {
  // While width and height stay the same the stored vector keeps its buffer, so its data pointer
  // is unchanged over three more presents; each present still adds to the count and overwrites the
  // values.
  HeadlessPlatform platform;
  const WindowId window = platform.createWindow({});
  std::vector<uint32_t> frame(64 * 48, 0x11223344);
  platform.present(window, frame.data(), 64, 48, 64);
  const uint32_t* storage = platform.window(window)->presented->pixels.data();

  for (uint32_t value = 1; value <= 3; ++value) {
    frame.assign(frame.size(), value);
    platform.present(window, frame.data(), 64, 48, 64);
    EXPECT_EQ(platform.window(window)->presented->pixels.data(), storage);
  }
  EXPECT_EQ(platform.presentCount(window), 4);
  EXPECT_EQ(platform.window(window)->presented->pixels.back(), 3u);

  // A smaller picture read with the same 64-pixel pitch keeps only 32 x 24 pixels.
  platform.present(window, frame.data(), 32, 24, 64);
  std::optional<Picture> smaller = platform.lastPresented(window);
  EXPECT_EQ(smaller->pixels.size(), 32u * 24u);
}

TEST(HeadlessWindowTest, IgnoresPresentsThatCannotBeRead) {
  // Each of these is refused before anything is stored: a pitch below the width, null pixels, a
  // negative width, and window 5, which was never created.
  HeadlessPlatform platform;
  const WindowId window = platform.createWindow({});
  std::vector<uint32_t> pixels(16, 7);
  platform.present(window, pixels.data(), 4, 4, 3);  // pitch narrower than a row
  platform.present(window, nullptr, 4, 4, 4);
  platform.present(window, pixels.data(), -1, 4, 4);
  platform.present(5, pixels.data(), 4, 4, 4);
  EXPECT_EQ(platform.presentCount(window), 0);
  EXPECT_FALSE(platform.lastPresented(window).has_value());
}

// Saving fails until something is presented; afterwards the file must open with the eight-byte PNG
// signature.
TEST(HeadlessWindowTest, SavesTheLastPictureAsPng) {
  HeadlessPlatform platform;
  const WindowId window = platform.createWindow({});
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("quillo_headless_frame_" +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png");
  EXPECT_FALSE(platform.saveLastPresentedPng(window, file)) << "nothing presented yet";

  std::vector<uint32_t> pixels(4 * 3, 0xFF336699);
  platform.present(window, pixels.data(), 4, 3, 4);
  ASSERT_TRUE(platform.saveLastPresentedPng(window, file));
  std::ifstream in(file, std::ios::binary);
  std::string signature(8, '\0');
  in.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
  std::filesystem::remove(file);
}

// --- Message boxes -----------------------------------------------------------

TEST(HeadlessMessageBoxTest, EchoesEveryBoxAsABlock) {
  std::ostringstream echo;
  // Each box is written to this stream as a tagged caption line, its text and an empty line.
  HeadlessPlatform platform(echo);
  platform.messageBox("エラー", "ファイルがありません\nsave01.dat", MessageButtons::ok);
  platform.messageBox("Quit", "Really quit?", MessageButtons::yesNo);
  EXPECT_EQ(echo.str(),
            "[message] エラー\nファイルがありません\nsave01.dat\n\n"
            "[message] Quit\nReally quit?\n\n");
  ASSERT_EQ(platform.messageBoxes.size(), 2u);
  EXPECT_EQ(platform.messageBoxes[1].caption, "Quit");
  EXPECT_EQ(platform.messageBoxes[1].text, "Really quit?");
  // With no answers loaded, a yes/no box takes its first button, yes.
  EXPECT_EQ(platform.messageBoxes[1].answer, MessageAnswer::yes);
}

// One run: a timeline, the frame announced, the boxes shown in order and the answers they must
// get.
struct AnswerCase {
  std::string name;
  std::string timeline;
  uint64_t frame;  // announced before the boxes
  std::vector<MessageButtons> boxes;
  std::vector<MessageAnswer> expected;
};

TEST(HeadlessMessageBoxTest, AnswersFromTheTimelineOrTheFirstButton) {
  using B = MessageButtons;
  using A = MessageAnswer;
  // Answers are taken in file order and each is used once; one that does not fit a box is passed
  // over but kept. Worked, third case: okCancel skips no and takes cancel, ok finds only no and
  // gives ok, yesNoCancel takes no, yesNo finds none and gives yes.
  const std::vector<AnswerCase> cases = {
      {"first button without answers",
       "",
       0,
       {B::ok, B::okCancel, B::yesNo, B::yesNoCancel},
       {A::ok, A::ok, A::yes, A::yes}},
      {"each answer is used once",
       "0 answer cancel\n0 answer no\n",
       0,
       {B::okCancel, B::yesNo, B::okCancel},
       {A::cancel, A::no, A::ok}},
      {"an answer that does not fit waits for a box it fits",
       "0 answer no\n0 answer cancel\n",
       0,
       {B::okCancel, B::ok, B::yesNoCancel, B::yesNo},
       {A::cancel, A::ok, A::no, A::yes}},
      {"answers of the next frame are due", "4 answer no\n", 3, {B::yesNo}, {A::no}},
      {"answers of later frames are not",
       "5 answer no\n",
       3,
       {B::yesNo, B::yesNo},
       {A::yes, A::yes}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream echo;
    HeadlessPlatform platform(echo);
    std::string error;
    ASSERT_TRUE(platform.loadTimelineText(c.timeline, error)) << error;
    // An answer is due once its frame is at most one past the announced frame, as for events:
    // frame 4 after 3, but not 5.
    platform.frameStarted(c.frame);
    std::vector<MessageAnswer> answers;
    for (MessageButtons buttons : c.boxes)
      answers.push_back(platform.messageBox("c", "t", buttons));
    EXPECT_EQ(answers, c.expected);
  }
}

// --- Script dialogs ----------------------------------------------------------

// A platform with the timeline loaded and frame 1 announced.
struct AnsweredPlatform {
  // Declared before platform, so the stream is built first and exists when the platform is
  // constructed with it.
  std::ostringstream echo;
  HeadlessPlatform platform{echo};
  explicit AnsweredPlatform(const std::string& timeline) {
    std::string error;
    EXPECT_TRUE(platform.loadTimelineText(timeline, error)) << error;
    // Frame 1 makes due the answers up to frame 2, which covers the frame 0 answers of these
    // tests.
    platform.frameStarted(1);
  }
};

// The default button is an index into the box's buttons, 0 being the first.
MessageBoxRequest box(MessageButtons buttons, uint8_t defaultButton = 0,
                      MessageIcon icon = MessageIcon::none) {
  return {"c", "t", buttons, defaultButton, icon};
}

TEST(HeadlessDialogTest, MessageBoxEchoesItsIconButtonsDefaultAndAnswer) {
  AnsweredPlatform run("0 answer no\n");
  EXPECT_EQ(run.platform.showMessageBox({"保存", "上書きしますか？", MessageButtons::yesNoCancel, 2,
                                         MessageIcon::question}),
            MessageAnswer::no);
  // The only answer went to the first box, so the default index 1 of OK/Cancel gives cancel.
  EXPECT_EQ(run.platform.showMessageBox(box(MessageButtons::okCancel, 1)), MessageAnswer::cancel);
  // The echo adds the icon, the buttons and the default, then the answer; an answer taken from the
  // default says so.
  EXPECT_EQ(run.echo.str(),
            "[message] 保存\n上書きしますか？\n(question icon; buttons Yes/No/Cancel, default "
            "Cancel)\nanswer: No\n\n"
            "[message] c\nt\n(buttons OK/Cancel, default Cancel)\n"
            "answer: Cancel (default: no answer was waiting)\n\n");
  ASSERT_EQ(run.platform.messageBoxes.size(), 2u);
  EXPECT_EQ(run.platform.messageBoxes[0].icon, MessageIcon::question);
  EXPECT_EQ(run.platform.messageBoxes[0].defaultButton, 2);
}

// Without a fitting answer the default index picks the button, and an index past the last button
// gives the first, as okCancel with 2 shows. Text, exit and edit answers never fit a message box
// and are passed over.
TEST(HeadlessDialogTest, MessageBoxesTakeFittingButtonsOrTheirDefault) {
  using B = MessageButtons;
  using A = MessageAnswer;
  const struct {
    std::string name;
    std::string timeline;
    std::vector<MessageBoxRequest> boxes;
    std::vector<MessageAnswer> expected;
  } cases[] = {
      {"the default button without answers",
       "",
       {box(B::ok), box(B::yesNo, 1), box(B::yesNoCancel, 2), box(B::okCancel, 2)},
       {A::ok, A::no, A::cancel, A::ok}},
      {"texts and dialog buttons answer no message box",
       "0 answer text x\n0 answer exit\n0 answer edit\n0 answer yes\n",
       {box(B::okCancel, 1), box(B::yesNo, 1)},
       {A::cancel, A::yes}},
      {"an answer waits for a box it fits",
       "0 answer cancel\n",
       {box(B::yesNo), box(B::yesNoCancel)},
       {A::yes, A::cancel}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweredPlatform run(c.timeline);
    std::vector<MessageAnswer> answers;
    for (const MessageBoxRequest& request : c.boxes) {
      // value() throws when a box returns nothing, which fails the test here.
      answers.push_back(run.platform.showMessageBox(request).value());
    }
    EXPECT_EQ(answers, c.expected);
  }
}

// maxCharacters 0 sets no limit; otherwise the typed text is cut to that many characters, not
// bytes, so aあ😀ｱb with 4 loses only the b. Cancel answers only a cancellable dialog, and answers
// meant for boxes or error dialogs are passed over.
TEST(HeadlessDialogTest, TextInputTakesTypedTextWithinItsLimit) {
  const struct {
    std::string name;
    std::string timeline;
    int32_t maxCharacters;
    bool cancellable;
    TextAnswer expected;
  } cases[] = {
      {"typed", "0 answer text 花子\n", 0, false, {true, "花子"}},
      {"no answer: OK with the initial text", "", 0, false, {true, "太郎"}},
      {"ok: the initial text", "0 answer ok\n", 0, false, {true, "太郎"}},
      {"a character is a character, whatever its bytes",
       "0 answer text aあ😀ｱb\n",
       4,
       false,
       {true, "aあ😀ｱ"}},
      {"cancel where there is a Cancel button", "0 answer cancel\n", 0, true, {false, ""}},
      {"cancel waits where there is none",
       "0 answer cancel\n0 answer text x\n",
       0,
       false,
       {true, "x"}},
      {"message-box and error-dialog answers wait",
       "0 answer yes\n0 answer exit\n",
       0,
       true,
       {true, "太郎"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweredPlatform run(c.timeline);
    const std::optional<TextAnswer> answer =
        run.platform.askText({"名前", "入力", "太郎", c.maxCharacters, c.cancellable});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->ok, c.expected.ok);
    EXPECT_EQ(answer->text, c.expected.text);
    ASSERT_EQ(run.platform.texts.size(), 1u);
    // Every call is recorded with its request, whichever answer it got.
    EXPECT_EQ(run.platform.texts[0].request.initialText, "太郎");
  }

  AnsweredPlatform echoed("0 answer text 花子\n");
  echoed.platform.askText({"名前", "入力", "太郎", 8, true});
  echoed.platform.askText({"c", "p", "", 0, false});
  // The echo names the limit only when one is set, and shows OK/Cancel only when the dialog can be
  // cancelled.
  EXPECT_EQ(echoed.echo.str(),
            "[text input] 名前\n入力\n(text \"太郎\", at most 8 characters; buttons OK/Cancel)\n"
            "answer: OK \"花子\"\n\n"
            "[text input] c\np\n(text \"\"; buttons OK)\n"
            "answer: OK \"\" (default: no answer was waiting)\n\n");
}

// An edit answer runs the callback and shows the dialog again, until an exit or a lack of fitting
// answers ends it. An edit is taken only when the button exists and is enabled; otherwise it stays
// for a later dialog, which the second call uses.
TEST(HeadlessDialogTest, ErrorDialogEditsUntilExit) {
  const struct {
    std::string name;
    std::string timeline;
    bool hasEdit;
    bool editEnabled;
    int edits;
    int editsOfTheNextDialog;  // what the first left in the timeline
  } cases[] = {
      {"edit twice, then exit", "0 answer edit\n0 answer edit\n0 answer exit\n0 answer edit\n",
       true, true, 2, 1},
      {"no answer: exit", "", true, true, 0, 0},
      {"a disabled edit waits", "0 answer edit\n0 answer exit\n", true, false, 0, 1},
      {"so does one without the button", "0 answer edit\n", false, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweredPlatform run(c.timeline);
    int edits = 0;
    run.platform.showErrorDialog({"QUILLO Debug Info.", "error", c.hasEdit, c.editEnabled},
                                 [&] { ++edits; });
    EXPECT_EQ(edits, c.edits);
    run.platform.showErrorDialog({"c", "t", true, true}, [] {});
    ASSERT_EQ(run.platform.errorDialogs.size(), 2u);
    EXPECT_EQ(run.platform.errorDialogs[0].edits, c.edits);
    EXPECT_EQ(run.platform.errorDialogs[1].edits, c.editsOfTheNextDialog);
  }

  AnsweredPlatform echoed("0 answer edit\n");
  echoed.platform.showErrorDialog({"QUILLO Debug Info.", "line 1\nline 2", true, true}, [] {});
  echoed.platform.showErrorDialog({"c", "t", true, false}, [] {});
  // Each edit round echoes one more answer line before the closing empty line.
  EXPECT_EQ(echoed.echo.str(),
            "[error dialog] QUILLO Debug Info.\nline 1\nline 2\n(buttons Edit/Exit, default "
            "Edit)\nanswer: Edit\nanswer: Exit (default: no answer was waiting)\n\n"
            "[error dialog] c\nt\n(buttons Edit (disabled)/Exit, default Exit)\n"
            "answer: Exit (default: no answer was waiting)\n\n");
}

TEST(HeadlessDialogTest, RefusedDialogsAnswerNothing) {
  // After refuseDialogs, boxes and text dialogs return nothing and the text dialog is not
  // recorded; messageBox still answers, using the waiting ok.
  AnsweredPlatform run("0 answer ok\n");
  run.platform.refuseDialogs();
  EXPECT_EQ(run.platform.showMessageBox(box(MessageButtons::ok)), std::nullopt);
  EXPECT_EQ(run.platform.askText({}), std::nullopt);
  EXPECT_EQ(run.platform.messageBox("c", "t", MessageButtons::okCancel), MessageAnswer::ok)
      << "the plain box still shows, with the answer waiting";
  EXPECT_TRUE(run.platform.texts.empty());
}

// --- Audio -------------------------------------------------------------------

// Writes a running count into the samples, so what was pulled, and in what
// order, can be read back.
class CountingSource : public AudioSource {
 public:
  // Fills each sample with the count so far, so stereo frame k holds 2k and 2k + 1; the cast wraps
  // past 32767.
  void pull(std::span<int16_t> stereo) override {
    for (int16_t& sample : stereo) sample = static_cast<int16_t>(samples++);
    // The largest single request, in samples with both channels counted.
    largestPull = std::max(largestPull, stereo.size());
  }
  // Two samples to each stereo frame.
  uint64_t frames() const { return samples / 2; }

  uint64_t samples = 0;
  size_t largestPull = 0;
};

TEST(HeadlessAudioTest, PullsTheFramesOfTheVirtualTimeAtEachFrameStart) {
  // At each frame start the source gets exactly the frames due for the virtual time since audio
  // opened, elapsed ms x rate / 1000 rounded down. Worked at 44100 Hz: 705 frames after 16 ms,
  // 1455 after 33.
  struct Case {
    std::string name;
    uint32_t clockAtOpening;
    uint32_t rate;
  };
  const Case cases[] = {
      {"from a clock at zero", 0, 44100},
      {"across the clock's wrap", std::numeric_limits<uint32_t>::max() - 20, 44100},
      {"at another rate", 7, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessPlatform platform;
    CountingSource source;
    // Time before opening never counts; the max - 20 case makes the later steps cross the 32-bit
    // wrap.
    platform.sleep(c.clockAtOpening);
    platform.frameStarted(1);
    EXPECT_EQ(source.samples, 0u) << "nothing is pulled before audio opens";

    ASSERT_TRUE(platform.openAudio(c.rate, source));
    EXPECT_TRUE(platform.soundInLockStep());
    uint64_t elapsedMs = 0;
    uint64_t frame = 2;
    for (uint32_t step : {16u, 17u, 17u, 1000u}) {
      platform.sleep(step);
      // Sleeping alone pulls nothing, so the count still matches the time up to the previous frame
      // start.
      EXPECT_EQ(source.samples, 0u + (elapsedMs * c.rate / 1000) * 2) << "only frame starts pull";
      elapsedMs += step;
      platform.frameStarted(frame++);
      EXPECT_EQ(source.frames(), elapsedMs * c.rate / 1000) << "after " << elapsedMs << " ms";
    }
    // 1000 ms at 44100 Hz is 88200 samples, yet no single pull exceeds 2048.
    EXPECT_LE(source.largestPull, 2048u) << "a long wait is pulled in pieces";

    // Closing pulls what is still due; after it nothing is.
    platform.sleep(5);
    platform.closeAudio();
    elapsedMs += 5;
    EXPECT_EQ(source.frames(), elapsedMs * c.rate / 1000);
    platform.sleep(100);
    // After closing, neither time nor a frame start pulls, and a second close adds nothing.
    platform.frameStarted(frame);
    platform.closeAudio();
    EXPECT_EQ(source.frames(), elapsedMs * c.rate / 1000);
  }
}

TEST(HeadlessAudioTest, RefusesARateOfZero) {
  HeadlessPlatform platform;
  CountingSource source;
  // A rate of zero fails to open, so later frames pull nothing.
  EXPECT_FALSE(platform.openAudio(0, source));
  platform.sleep(100);
  platform.frameStarted(1);
  EXPECT_EQ(source.samples, 0u);
}

TEST(HeadlessAudioTest, WithoutACaptureNothingIsKept) {
  HeadlessPlatform platform;
  CountingSource source;
  ASSERT_TRUE(platform.openAudio(44100, source));
  platform.sleep(500);
  platform.frameStarted(1);
  // Audio is still pulled, and dropped, when no capture file was set.
  EXPECT_GT(source.samples, 0u);
  EXPECT_TRUE(platform.capturedAudio().empty());
}

// A WAV file read back: its header checked field by field against the
// canonical 16-bit stereo PCM layout, then its samples.
struct WaveContents {
  bool canonical = false;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};

// Reads the whole file and checks a 44-byte header: RIFF size equal to file size - 8, a 16-byte
// PCM fmt chunk of 2 channels, byte rate = rate x 4, block align 4, 16 bits, and a data size equal
// to file size - 44.
WaveContents readWave(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  ByteReader reader(file);
  WaveContents wave;
  const bool riff =
      reader.text(4) == "RIFF" && reader.u32() == file.size() - 8 && reader.text(4) == "WAVE";
  const bool format =
      reader.text(4) == "fmt " && reader.u32() == 16 && reader.u16() == 1 && reader.u16() == 2;
  wave.rate = reader.u32();
  const bool layout = reader.u32() == wave.rate * 4 && reader.u16() == 4 && reader.u16() == 16;
  const bool data = reader.text(4) == "data" && reader.u32() == file.size() - 44;
  // (file.size() - 44) % 4 == 0 keeps the data a whole number of stereo frames.
  wave.canonical = riff && format && layout && data && reader.ok() && (file.size() - 44) % 4 == 0;
  const auto bytes = reader.bytes(reader.remaining());
  wave.samples.resize(bytes.size() / 2);
  for (size_t i = 0; i < wave.samples.size(); ++i) {
    // Samples are little-endian: low byte first.
    wave.samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return wave;
}

// captureAudio writes a valid empty file at once, and every pulled sample is written when audio
// closes or the platform is destroyed. Worked: 16 + 17 = 33 ms x 22050 / 1000 = 727.65, so 727
// frames.
TEST(HeadlessAudioTest, TheCaptureIsWrittenAsWavWhenAudioEnds) {
  enum class Ending { closed, leftOpen, neverOpened };
  struct Case {
    std::string name;
    Ending ending;
    uint64_t frames;  // 33 ms at 22050 Hz, or none
  };
  const Case cases[] = {
      {"at closeAudio", Ending::closed, 727},
      {"at destruction while audio is open", Ending::leftOpen, 727},
      {"with no frames when audio never opened", Ending::neverOpened, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    const std::filesystem::path file = folder.path() / "run.wav";
    CountingSource source;
    std::vector<int16_t> captured;
    {
      HeadlessPlatform platform;
      ASSERT_TRUE(platform.captureAudio(file));
      const WaveContents empty = readWave(file);
      EXPECT_TRUE(empty.canonical && empty.samples.empty()) << "a file exists from the start";
      if (c.ending != Ending::neverOpened) {
        ASSERT_TRUE(platform.openAudio(22050, source));
      }
      platform.sleep(16);
      platform.frameStarted(1);
      platform.sleep(17);
      if (c.ending == Ending::closed) platform.closeAudio();
      // Left open, frame 2 pulls the last 17 ms before the platform is destroyed.
      if (c.ending == Ending::leftOpen) platform.frameStarted(2);
      // Copied while the platform lives, since its buffer goes with it at the closing brace.
      captured.assign(platform.capturedAudio().begin(), platform.capturedAudio().end());
    }
    ASSERT_EQ(captured.size(), c.frames * 2);
    for (size_t i = 0; i < captured.size(); ++i) {
      ASSERT_EQ(captured[i], static_cast<int16_t>(i)) << "sample " << i;
    }
    const WaveContents wave = readWave(file);
    EXPECT_TRUE(wave.canonical);
    // With audio never opened the header still carries a rate, 44100.
    EXPECT_EQ(wave.rate, c.ending == Ending::neverOpened ? 44100u : 22050u);
    EXPECT_EQ(wave.samples, captured);
  }
}

TEST(HeadlessAudioTest, ACaptureThatCannotBeWrittenIsRefused) {
  test::TempFolder folder;
  HeadlessPlatform platform;
  // A path inside a folder that does not exist cannot be created, so the capture is refused.
  EXPECT_FALSE(platform.captureAudio(folder.path() / "missing" / "run.wav"));
}

}  // namespace
}  // namespace quillo
