#include "media/media_hosts.h"

namespace quillo {

// Neither component exists on this platform yet.
int loadEmoteDriver(Engine&) { return 0; }
void shutdownEmote(Engine&) {}
void closeMovie(Engine&) {}
bool moviePlaying(const Engine&) { return false; }

}  // namespace quillo
