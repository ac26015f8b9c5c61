/*
 * Signals between instances with an empty file in the runtime folder: requestRaise creates it and
 * takeRaiseRequest consumes it by unlinking, so the file's presence is the whole message.
 */
#include "platform/host/raise_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/host/runtime_folder.h"

namespace quillo::host {

namespace {

// Empty when runtimeFolder finds no usable folder; both callers then do nothing instead of using a
// relative path.
std::filesystem::path raiseRequestPath(const std::string& className) {
  const std::filesystem::path folder = runtimeFolder();
  if (folder.empty()) return {};
  return folder / (lockFileName(className) + ".raise");
}

}  // namespace

void requestRaise(const std::string& className) {
  const std::filesystem::path path = raiseRequestPath(className);
  if (path.empty()) return;
  // Without O_EXCL a waiting request is reused, so several requests before one poll count as one;
  // O_NOFOLLOW will not open through a symbolic link at the path.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) close(fd);
}

bool takeRaiseRequest(const std::string& className) {
  const std::filesystem::path path = raiseRequestPath(className);
  // Removing is the test: of two pollers only one can succeed.
  return !path.empty() && unlink(path.c_str()) == 0;
}

}  // namespace quillo::host
