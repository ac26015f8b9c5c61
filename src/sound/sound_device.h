// The sound output and the sound thread.
#pragma once

namespace quillo {

struct Engine;

// Opens the sound output; 0 on success.
int startSound(Engine& engine);
// The request tables, the sound thread and the master sound object; 0 on success.
int startSoundThread(Engine& engine);
// Stops and releases every sound.
void stopSound(Engine& engine);

}  // namespace quillo
