// What every use of libjpeg in this library shares. libjpeg ends the program
// on a fault unless its error exit is replaced; ours jumps back (longjmp) to
// the caller's setjmp instead, and its warnings (data that ends early, which
// it fills in) stay quiet. A jump skips destructors and loses locals changed
// after setjmp, so the caller keeps the library's state in a struct that it
// owns and frees whichever way the jump goes.
//
// A progressive file's scans each walk the whole coefficient buffer, whether
// they carry data or not: at 8192 × 8192 a scan of ten bytes costs some 10 ms.
// The progress monitor counts the scans as libjpeg reads them and asks the
// stop check between rows of blocks.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
// jpeglib.h uses size_t and FILE without declaring them.
#include <jpeglib.h>

#include "common/stop_check.h"

namespace quillo {

// Encoders write one scan for a baseline file and about ten for a progressive
// one (libjpeg's standard script: 6 for grey, 10 for colour; tuned scripts
// stay within a few dozen). 256 is far above any of them; at 8192 × 8192 that
// many empty scans still cost a few seconds, which the stop check can cut.
constexpr int maxJpegScans = 256;

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so that the library's pointer to it is ours too
  std::jmp_buf jump;
};

[[noreturn]] inline void jumpBackOnJpegError(j_common_ptr library) {
  std::longjmp(reinterpret_cast<JpegErrors*>(library->err)->jump, 1);
}
inline void keepJpegWarningsQuiet(j_common_ptr) {}

// The error manager to give the library: faults jump back to errors.jump.
inline jpeg_error_mgr* jumpingJpegErrors(JpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
  manager->error_exit = jumpBackOnJpegError;
  manager->output_message = keepJpegWarningsQuiet;
  return manager;
}

struct JpegProgress {
  jpeg_progress_mgr manager;  // first, so that the library's pointer to it is ours too
  const StopCheck* stop = nullptr;
  bool stopped = false;  // the jump came from the stop check
};

// libjpeg calls this between rows of blocks while it reads the scans (all of
// a progressive file's inside jpeg_start_decompress) and once per call for
// rows: past maxJpegScans, or when the stop check says so, it jumps back.
inline void watchJpegProgress(j_common_ptr common) {
  auto* library = reinterpret_cast<j_decompress_ptr>(common);
  auto& progress = *reinterpret_cast<JpegProgress*>(library->progress);
  if (library->input_scan_number > maxJpegScans) jumpBackOnJpegError(common);
  if ((*progress.stop)()) {
    progress.stopped = true;
    jumpBackOnJpegError(common);
  }
}

// The colour spaces that become B, G, R: grey, and colour stored as YCbCr or
// RGB (not CMYK, YCCK and the like).
inline bool hasUsableJpegColours(const jpeg_decompress_struct& library) {
  if (library.num_components == 1) return library.jpeg_color_space == JCS_GRAYSCALE;
  if (library.num_components == 3) {
    return library.jpeg_color_space == JCS_YCbCr || library.jpeg_color_space == JCS_RGB;
  }
  return false;
}

// Watches `library` with `progress`, whose stop check the caller has set.
inline void watchJpegDecode(jpeg_decompress_struct& library, JpegProgress& progress) {
  progress.manager.progress_monitor = watchJpegProgress;
  library.progress = &progress.manager;
}

}  // namespace quillo
