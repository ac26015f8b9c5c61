// The worker pool and the background threads (sound, game loop).
#pragma once

namespace quillo {

struct Engine;

void startWorkerPool(Engine& engine);
// Starts the game thread when the configuration asks for a threaded game loop.
void startGameThread(Engine& engine);
// Waits for the background threads to leave their loops and stops the pool.
void stopThreads(Engine& engine);

}  // namespace quillo
