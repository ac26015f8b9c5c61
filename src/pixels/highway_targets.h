// The Highway set-up the kernel files share (the blend, scaling, blur and
// resampling kernels here, the glyph kernels of text/). A kernel file names
// itself, then includes this header:
//
//   #undef HWY_TARGET_INCLUDE
//   #define HWY_TARGET_INCLUDE "pixels/blend_kernels.cpp"
//   #include "pixels/highway_targets.h"
//
// foreach_target.h compiles the kernel file once more per instruction set
// Highway targets by including HWY_TARGET_INCLUDE again, which is why that
// name stays in each file (the macro must name the file that includes this
// one) and why this header has no include guard: each pass includes it again,
// and highway.h, guarded per target by Highway itself, defines that pass's
// HWY_NAMESPACE. The kernels then open their own
// HWY_BEFORE_NAMESPACE(); namespace quillo { namespace HWY_NAMESPACE { ... } }
// HWY_AFTER_NAMESPACE(); block, in which `hn` names Highway's operations for
// the pass's target.
//
// Written for Highway 1.0.3 (Debian's).
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

namespace quillo {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
}  // namespace HWY_NAMESPACE
}  // namespace quillo
