// Accelerated blend row kernels, written once with Highway and dispatched at
// run time to the best instruction set the processor has. Each gives exactly
// the result of its scalar routine, so a frame is the same on every processor.
#pragma once

#include <cstdint>
#include <vector>

#include "pixels/blend_modes.h"

namespace quillo {

// The routine table in use: the scalar routines with the accelerated kernels
// in their place where one exists, or the scalar routines alone when
// `accelerate` is false (the settings switch processor features off). The
// masked kernels take weights up to 256, as buildMaskWeights makes them for
// opacities up to 256.
const BlendRowTable& blendRows(bool accelerate);

// For tests and benchmarks: the instruction sets this build can dispatch to on
// this processor (ask before forcing: a force narrows the list), and forcing
// dispatch to one of them (0 lifts the force).
std::vector<int64_t> availableKernelTargets();
const char* kernelTargetName(int64_t target);
void forceKernelTarget(int64_t target);

}  // namespace quillo
