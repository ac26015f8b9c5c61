// The sound service: one pass applies the inactivity rule, serves the request
// queue, then runs the fades, counts the passes heard and refills every
// playing channel. It runs on the sound thread, or, with a lock-step backend,
// on the frame thread once per frame.
//
// The service never reports: an error ends it and is left, with the reason a
// file did not load, for the frame thread, which shows it ("DEBUG Message")
// and ends the run. What the service must know of the frame thread's state
// (frozen time, an inactive window, the end of the run) it reads from atomics.
#pragma once

namespace quillo {

struct Engine;

// One pass under engineLock (taken here). On an error the failure is left for
// reportSoundFailure and -1 returned.
int runSoundPass(Engine& engine);

// The body of the sound thread: a pass every 3 ms while requests wait, every
// 20 ms otherwise, until the run ends or a pass fails.
void soundThreadLoop(Engine& engine);

// Frame thread, as a frame begins: tells the service whether everything must
// hold, runs the lock-step pass, and reports what the service left.
void tendSoundService(Engine& engine);

// Frame thread: publishes whether every channel must pause (frozen time, or an
// inactive main window in a game that does not run inactive).
void publishSoundHold(Engine& engine);

// Frame thread: shows the error the service ended with, once, and ends the
// run; the lock is not held while the message is up. True when there was one.
bool reportSoundFailure(Engine& engine);

}  // namespace quillo
