/*
 * Turns a layer path argument, with its optional number appended after a ".", into an absolute
 * path resolved against the current layer set, then looks up that path's node among the engine's
 * layers.
 */
#include "commands/graphics/layer_lookup.h"

#include "core/engine.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "vm/arguments.h"

namespace quillo {

NamedLayer findNamedLayer(Engine& engine, std::string_view name, const FetchedArgument* number) {
  NamedLayer named;
  const std::string written =
      number ? std::string(name) + "." + std::to_string(number->value) : std::string(name);
  const int kind = resolvePath(engine, named.path, written, currentLayerSet(engine), false);
  if (kind < 0) {
    named.failed = true;
    return named;
  }
  // With a number given, the name always counts as a plain layer, so "bg" with 2 is looked up as
  // the plain layer "bg.2".
  named.isSet = kind == 1 && !number;
  bool missingGroup = false;
  named.node = findNode(engine, engine.objects.layers, named.path,
                        named.isSet ? findGroup : findPlain, &missingGroup);
  named.failed = missingGroup;
  return named;
}

}  // namespace quillo
