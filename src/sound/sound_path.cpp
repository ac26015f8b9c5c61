/*
 * Hands out the sound tree's current path as a view.
 */
#include "sound/sound_path.h"

#include "core/engine.h"

namespace quillo {

std::string_view currentSoundPath(const Engine& engine) {
  return engine.objects.sounds.currentPath;
}

}  // namespace quillo
