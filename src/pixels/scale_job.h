// A picture scale split into bands of destination rows for the worker pool,
// shared by the presenter (fitting a window's picture to its client area) and
// the image processor's nearest and bilinear resizes. The poster fills a
// ScaleJob on its stack, names the plan of the scaler it posts, and hands one
// of the kernels below with it to WorkerPool::post (or calls the kernel itself
// for the whole picture): the bands write disjoint destination rows and only
// read the plan and the source.
#pragma once

#include <cstdint>

#include "pixels/pixel_buffer.h"
#include "pixels/scaling.h"

namespace quillo {

struct ScaleJob {
  const PixelBuffer* source = nullptr;
  PixelBuffer* destination = nullptr;  // already allocated at the plan's size
  // The row routines; null stands for the scalar ones.
  const ScalingRoutines* routines = nullptr;
  const NearestPlan* nearest = nullptr;    // for scaleNearestBand
  const BilinearPlan* bilinear = nullptr;  // for scaleBilinearBand
};

// Job kernels (JobKernel of jobs/worker_pool.h): destination rows
// [firstRow, endRow) of the job, `parameters` being its ScaleJob.
//
// Any nearest plan: the presenter's (planNearest) and a resize's from a
// rectangle that may start left of the source (planNearestFromRect), whose
// first columns then have no source (see resizeNearestRows).
void scaleNearestBand(const void* parameters, int32_t firstRow, int32_t endRow);
void scaleBilinearBand(const void* parameters, int32_t firstRow, int32_t endRow);

}  // namespace quillo
