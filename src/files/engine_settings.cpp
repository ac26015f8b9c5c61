#include "files/engine_settings.h"

namespace quillo {

int readEngineSettings(Engine& engine) {
  (void)engine;  // the settings file and the save folder come with save data
  return 0;
}

}  // namespace quillo
