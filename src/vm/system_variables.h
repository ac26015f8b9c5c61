// System variables: numbers below 1000, whose values the engine computes on
// every read from its own state (clock, timers, parameters, paths, input).
#pragma once

#include <cstdint>
#include <string>

namespace quillo {

struct Engine;

// Values of system variable `number` at `element`; numbers and elements that
// hold nothing read as 0, 0.0 or the empty string.
int64_t systemInteger(Engine& engine, uint32_t number, int64_t element);
double systemFloat(Engine& engine, uint32_t number, int64_t element);
// Stores an assignment to a writable integer system variable where its
// subsystem keeps it: the dropped-file count, the window requests, the menu
// command and the input states (at `element` where they take one).
void storeSystemInteger(Engine& engine, uint32_t number, int64_t element, int64_t value);
// False (after reporting 107010) for a dropped-file name outside the list.
bool systemString(Engine& engine, uint32_t number, int64_t element, std::string& out);

}  // namespace quillo
