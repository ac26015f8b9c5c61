#include "core/threads.h"

#include "core/engine.h"

namespace quillo {

// Until the pool exists, pixel jobs and frames run on the main thread.
void startWorkerPool(Engine&) {}
void startGameThread(Engine&) {}

void stopThreads(Engine& engine) { engine.loop.quitFlag = 1; }

}  // namespace quillo
