// The sound commands: create, load, play and set a channel or volume group;
// delete channels; read a channel's property. They never touch a buffer: they
// post requests to the sound service and wait for those the script must see
// done before it goes on.
#pragma once

namespace quillo {

struct Engine;

int soundCommand(Engine& engine);
int deleteSoundCommand(Engine& engine);
int soundInformationCommand(Engine& engine);

}  // namespace quillo
