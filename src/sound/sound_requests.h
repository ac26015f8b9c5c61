// The request queue between the sound commands and the sound service: 1024
// slots used as a ring under engineLock.
#pragma once

#include <cstdint>
#include <string_view>

#include "sound/sound_state.h"

namespace quillo {

struct Engine;
struct ObjectNode;
struct SoundChannel;

// Gives each slot its name buffer.
void createSoundTables(Engine& engine);

// Posts a request and returns its slot. A queue that fills up reports 110200
// (the run goes on). Takes engineLock; `name` is kept for a load only.
uint32_t postSoundRequest(Engine& engine, ObjectNode* node, SoundRequestCode code,
                          int32_t parameter, std::string_view name = {});
// The same for a caller that already holds engineLock.
uint32_t postSoundRequestLocked(Engine& engine, ObjectNode* node, SoundRequestCode code,
                                int32_t parameter, std::string_view name = {});

// Waits until the slot's request was served, with engineLock released; in
// lock-step the service runs here until it is. Returns early when the run is
// ending.
void waitForSoundRequest(Engine& engine, uint32_t slot);
// Waits until the node's channel is empty, the same way.
void waitForEmptyChannel(Engine& engine, ObjectNode& node);

// A new channel record on the node, with the defaults.
SoundChannel* newSoundChannel(ObjectNode& node);

}  // namespace quillo
