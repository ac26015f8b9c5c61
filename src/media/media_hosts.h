// Outside media components: animated characters and movies.
#pragma once

namespace quillo {

struct Engine;

// Loads the character-animation driver when the game ships it; 0 when not in use.
int loadEmoteDriver(Engine& engine);
void shutdownEmote(Engine& engine);
void closeMovie(Engine& engine);
// A movie covers the windows, so they are not composed.
bool moviePlaying(const Engine& engine);

}  // namespace quillo
