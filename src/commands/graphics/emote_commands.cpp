#include "commands/graphics/emote_commands.h"

#include <string>

#include "core/engine.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"
#include "vm/arguments.h"

namespace quillo {

namespace {

// Looks up the layer arguments 0 and 1 name (the name, followed by "." and
// the number when the number is given) in the kind its path has, as both
// commands do before they address a model: -1 for a malformed path
// (reported), else 0. A missing group on the way is reported by the lookup;
// like a missing layer, or no layer named, it only ends the command.
int lookUpModelLayer(Engine& engine, int nameArgument, int numberArgument) {
  const Arguments& args = engine.vm.args;
  const FetchedArgument* number = args.find(numberArgument);
  if (!args.given(nameArgument) && !number) return 0;
  std::string written(args.text(nameArgument));
  if (number) written += "." + std::to_string(number->value);
  std::string path;
  const int kind = resolvePath(engine, path, written, currentLayerSet(engine), false);
  if (kind < 0) return -1;
  findNode(engine, engine.objects.layers, path, kind);
  return 0;
}

}  // namespace

// Without the runtime no layer holds a model, so once the layer is looked up
// there is nothing left to drive or ask.
int emoteCommand(Engine& engine) {
  if (fetchArguments(engine, slot::emote) != 0) return -1;
  return lookUpModelLayer(engine, arg::emote::layer, arg::emote::number);
}

int emoteInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::emoteInformation) != 0) return -1;
  return lookUpModelLayer(engine, arg::emoteInformation::layer, arg::emoteInformation::number);
}

}  // namespace quillo
