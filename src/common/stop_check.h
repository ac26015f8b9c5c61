// Asked between the steps of one long piece of work (the rows of a picture,
// the scans of a JPEG, the blocks of an inflate) when the run must end: a
// time-out, a termination signal. Work that hears yes gives up at once and
// says so; whoever started it ends the run without reporting a failure.
// Leaf libraries take one without knowing the engine; asking may happen on
// any thread, so what it reads must be safe to read from there.
#pragma once

namespace quillo {

struct StopCheck {
  bool (*asked)(const void* context) = nullptr;
  const void* context = nullptr;

  [[nodiscard]] bool operator()() const { return asked != nullptr && asked(context); }
};

}  // namespace quillo
