#include "display/window_events.h"

#include <algorithm>

#include "common/sjis.h"
#include "core/engine.h"
#include "display/windows.h"

namespace quillo {

namespace {

// The engine form of a dropped path: Shift-JIS, a folder's ending in the
// separator, cut to the bytes a path may have without splitting a character.
std::string enginePathOf(const DroppedPath& dropped) {
  std::string path;
  utf8ToSjis(dropped.path, path);  // characters without a Shift-JIS form become '?'
  if (dropped.folder && !path.ends_with('/')) path.push_back('/');
  path.resize(leadingWholeCharacters(path, maxDroppedPathBytes).size());
  return path;
}

// The field of a request, in a const or a writable record.
template <typename Requests>
auto& requestField(Requests& requests, WindowRequest request) {
  switch (request) {
    case WindowRequest::maximize:
      return requests.maximize;
    case WindowRequest::minimize:
      return requests.minimize;
    case WindowRequest::close:
      return requests.close;
    case WindowRequest::fullScreen:
      break;
  }
  return requests.fullScreen;
}

}  // namespace

void receiveDrop(Engine& engine, std::span<const DroppedPath> paths) {
  const size_t count = std::min(paths.size(), maxDroppedFiles);
  std::vector<std::string> converted;
  converted.reserve(count);
  for (size_t i = 0; i < count; ++i) converted.push_back(enginePathOf(paths[i]));
  DroppedFiles& dropped = engine.display.dropped;
  dropped.paths = std::move(converted);
  dropped.count = static_cast<int64_t>(count);
}

int64_t droppedFileCount(Engine& engine) { return engine.display.dropped.count; }

void setDroppedFileCount(Engine& engine, int64_t count) { engine.display.dropped.count = count; }

bool droppedFileName(Engine& engine, int64_t index, std::string& path) {
  const DroppedFiles& dropped = engine.display.dropped;
  // The script may have lowered the count; the list never holds more than the drop.
  if (index < 0 || index >= dropped.count || index >= std::ssize(dropped.paths)) return false;
  path = dropped.paths[static_cast<size_t>(index)];
  return true;
}

int64_t windowRequest(const Engine& engine, WindowRequest request) {
  return requestField(engine.display.requests, request);
}

void setWindowRequest(Engine& engine, WindowRequest request, int64_t value) {
  requestField(engine.display.requests, request) = value;
}

int64_t menuCommand(const Engine& engine) { return engine.display.menuCommand; }
void setMenuCommand(Engine& engine, int64_t value) { engine.display.menuCommand = value; }

}  // namespace quillo
