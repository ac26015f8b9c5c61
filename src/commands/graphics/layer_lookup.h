// Finding the layer a command's path argument names, as the layer commands
// and the image operation command both do.
#pragma once

#include <string>
#include <string_view>

namespace quillo {

struct Engine;
struct FetchedArgument;
struct ObjectNode;

// The node a layer path argument (with its number argument, if any) names.
// With a number the path is the name + "." + the number and always names a
// plain layer; without one a trailing "/" names a layer set.
struct NamedLayer {
  std::string path;  // absolute
  bool isSet = false;
  ObjectNode* node = nullptr;
  bool failed = false;  // the path was malformed or a group on the way is missing (reported)
};

NamedLayer findNamedLayer(Engine& engine, std::string_view name, const FetchedArgument* number);

}  // namespace quillo
