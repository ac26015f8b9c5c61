// The sound service: one pass applies the inactivity rule, serves the request
// queue, then runs the fades, counts the passes heard and refills every
// playing channel. It runs on the sound thread, or, with a lock-step backend,
// on the frame thread once per frame.
#pragma once

namespace quillo {

struct Engine;

// One pass under engineLock (taken here). On an error the service ends: the
// message box "DEBUG Message" shows it, quitFlag is set and -1 returned.
int runSoundPass(Engine& engine);

// The body of the sound thread: a pass every 3 ms while requests wait, every
// 20 ms otherwise, until the run ends.
void soundThreadLoop(Engine& engine);

// In lock-step, the pass of this frame; nothing otherwise.
void serviceSoundInLockStep(Engine& engine);

}  // namespace quillo
