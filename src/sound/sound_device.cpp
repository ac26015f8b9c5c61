#include "sound/sound_device.h"

namespace quillo {

// The mixer and the sound thread fill these in.
int startSound(Engine&) { return 0; }
int startSoundThread(Engine&) { return 0; }
void stopSound(Engine&) {}

}  // namespace quillo
