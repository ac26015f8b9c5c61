/*
 * Two band kernels behind ScaleJob: each reads its parameters as a ScaleJob and scales destination
 * rows [firstRow, endRow) with the job's plan and row routines, falling back to the scalar
 * routines when the job names none.
 */
#include "pixels/scale_job.h"

#include "pixels/resampling.h"

namespace quillo {

namespace {

const ScalingRoutines& routinesOf(const ScaleJob& job) {
  return job.routines ? *job.routines : scalarScalingRoutines();
}

}  // namespace

void scaleNearestBand(const void* parameters, int32_t firstRow, int32_t endRow) {
  const auto& job = *static_cast<const ScaleJob*>(parameters);
  // A plan whose first column has a source goes straight to scaleNearestRows.
  resizeNearestRows(*job.nearest, *job.source, *job.destination, firstRow, endRow, routinesOf(job));
}

void scaleBilinearBand(const void* parameters, int32_t firstRow, int32_t endRow) {
  const auto& job = *static_cast<const ScaleJob*>(parameters);
  // scaleBilinearRows returns without writing when the plan is empty or either buffer's size
  // differs from the plan's.
  scaleBilinearRows(*job.bilinear, *job.source, *job.destination, firstRow, endRow,
                    routinesOf(job));
}

}  // namespace quillo
