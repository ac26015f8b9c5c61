// The Engine context: all run-time state of one game run, made of one plain
// record per subsystem and passed by reference to every operation.
#pragma once

#include "common/memory_budget.h"
#include "core/errors.h"
#include "core/frame_loop.h"
#include "core/startup.h"
#include "core/threads.h"
#include "display/windows.h"
#include "files/engine_settings.h"
#include "files/save_data.h"
#include "graphics/font_slots.h"
#include "graphics/layer.h"
#include "graphics/message_text.h"
#include "objects/object_tree.h"
#include "platform/main_thread/main_thread_platform.h"
#include "scriptdata/compiled_data.h"
#include "scriptdata/configuration.h"
#include "sound/sound_state.h"
#include "storage/file_lookup.h"
#include "vm/machine.h"

namespace quillo {

struct Engine {
  explicit Engine(Platform& host) : mainThread(host), platform(mainThread) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The host platform as seen from any thread: window, input and dialog calls
  // made on a game thread run on the main thread (the one that made the Engine).
  MainThreadPlatform mainThread;
  Platform& platform;
  Startup startup;
  FrameLoop loop;
  ErrorState errors;
  Configuration config;
  Display display;
  FileStore files;
  EngineSettings settings;
  PendingSaveBlocks saves;
  CompiledData data;
  Machine vm;
  // What pictures and sound buffers may hold at once; before the trees and
  // the sound state, whose layers and channels give their shares back to it.
  MemoryBudget mediaMemory;
  // Before the trees, so that the mixer outlives the channels' buffers.
  SoundState sound;
  ObjectTrees objects;
  GraphicsState graphics;
  FontState fonts;
  TextState message;
  Threads threads;
};

}  // namespace quillo
