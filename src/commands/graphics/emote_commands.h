// The E-mote commands: drive and ask the motion model of a layer.
//
// Models are played by an outside runtime that this platform does not have
// (emoteInUse is 0), so no layer ever holds a model. Both commands still
// fetch their arguments and look up the layer they name, with the errors of
// that lookup, and then do nothing: the game goes on as if the model had done
// what it was told, and a question leaves its result variable unchanged.
#pragma once

namespace quillo {

struct Engine;

// emote [layer, number], ...: timelines, run flag, factors, variables.
int emoteCommand(Engine& engine);
// emoteInformation [layer, number], [timeline], result, one selector.
int emoteInformationCommand(Engine& engine);

}  // namespace quillo
