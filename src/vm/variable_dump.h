// The user variables as JSON, for acceptance tools and for checking a game's
// logic after a headless run.
#pragma once

#include <string>

namespace quillo {

struct Engine;

// {"variables":[{"number":1000,"type":"int","dims":[],"values":[5]}, ...]}: every
// variable from 1000 up that has a type, values in storage order, floats with
// round-trip precision, strings converted to UTF-8.
std::string variablesJson(const Engine& engine);

}  // namespace quillo
