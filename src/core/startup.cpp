#include "core/startup.h"

#include <algorithm>
#include <filesystem>

#include "commands/command_handlers.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/object_roots.h"
#include "core/threads.h"
#include "devtools/compiler_link.h"
#include "devtools/system_report.h"
#include "display/display_setup.h"
#include "display/input_state.h"
#include "display/presentation.h"
#include "display/windows.h"
#include "files/engine_settings.h"
#include "graphics/graphics_tables.h"
#include "media/media_hosts.h"
#include "scriptdata/compiled_data.h"
#include "scriptdata/configuration.h"
#include "sound/sound_device.h"
#include "storage/data_keys.h"
#include "storage/host_files.h"
#include "storage/pack_format.h"
#include "storage/pack_index.h"
#include "vm/machine.h"

namespace quillo {

namespace {

constexpr int maxGameSide = 8192;

// A host path in the engine's form: Shift-JIS, '\' between the components.
std::string engineFormOfPath(const std::filesystem::path& hostPath) {
  std::string sjis;
  utf8ToSjis(hostPath.generic_string(), sjis);
  return replaceAsciiChar(sjis, '/', '\\');
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return lowerAscii(a) == lowerAscii(b);
}

std::string firstGameArg(const Engine& engine) {
  const auto& args = engine.startup.launch.gameArgs;
  return args.empty() ? std::string() : args.front();
}

// The guard: false when another copy of this game runs or any engine is starting.
bool passGuard(Engine& engine) {
  Startup& s = engine.startup;
  s.startupLock = engine.platform.acquireInstanceLock(startupLockName);
  if (!s.startupLock) return false;
  computePaths(engine);
  s.instanceLock = engine.platform.acquireInstanceLock(s.instanceName);
  if (!s.instanceLock) {
    engine.platform.bringExistingForward(s.instanceName);
    s.startupLock.reset();
    return false;
  }
  s.startupLock.reset();  // other games may start from here on
  return true;
}

void releaseLocks(Startup& s) {
  s.startupLock.reset();
  s.instanceLock.reset();
  s.folderLock.reset();
}

// Reads the block that may follow the built image; false when the run must end here.
bool readAppendedBlock(Engine& engine) {
  Startup& s = engine.startup;
  const ExecutableImage image = engine.platform.inspectExecutable();
  s.builtSize = image.builtSize;
  if (s.builtSize == 0) {
    engine.platform.messageBox("", "FS", MessageButtons::ok);
    return false;
  }
  // The archive then starts builtSize + appendedOffset bytes into the binary.
  const AppendedBlock block = parseAppendedBlock(image.appendedHeader);
  s.appendedOffset = block.archiveDistance;
  if (block.magic) s.screenSaverBuild = block.previewSize != 0;
  if (s.builtSize != 4 && image.fileSize != 0 && image.fileSize != s.builtSize && block.magic) {
    s.packagedData = 1;
    s.appendedData = 1;
  }
  return true;
}

// The screen-saver build's arguments; true when the process must end here.
bool screenSaverEnds(Engine& engine) {
  const auto& args = engine.startup.launch.gameArgs;
  auto is = [&](char letter) {
    const std::string& a = args[0];
    return a.size() >= 2 && (a[0] == '/' || a[0] == '-') &&
           (a[1] == letter || a[1] == letter - 'a' + 'A');
  };
  if (args.size() == 2 && is('p')) return true;  // previews have no parent window here
  if (args.size() == 2 && args[0].size() == 2 && is('a')) return true;
  if (args.empty() || (args.size() == 1 && args[0].size() == 2 && is('c'))) {
    engine.platform.messageBox("情報", "スクリーンセーバー\n\nVersion 1.00", MessageButtons::ok);
    return true;
  }
  return false;
}

// The blend routines, the command handlers and the machine's generators.
void fillProcessTables(Engine& engine) {
  initialiseGraphicsTables(engine);
  fillCommandSlots(engine.vm.commandSlots);
  initialiseMachineTables(engine);
}

int fail(Engine& engine) {
  engine.startup.startupFailed = 1;
  return 1;
}

// The game size, and the main window's first client size and frame buffer: the
// game size, or half the desktop when the desktop is too small for the game.
void prepareGameSize(Engine& engine, int desktopWidth, int desktopHeight) {
  WindowRecord& main = engine.display.windows[0];
  int width = engine.config.gameWidth;
  int height = engine.config.gameHeight;
  if (engine.startup.screenSaverBuild) {
    width = desktopWidth;
    height = desktopHeight;
  }
  main.width = width;
  main.height = height;
  main.visible = engine.config.showAfterFirstFrame;
  main.title = engine.config.title;
  int clientWidth = width;
  int clientHeight = height;
  if (desktopWidth < width || desktopHeight < height) {
    clientWidth = desktopWidth / 2;
    clientHeight = desktopHeight / 2;
  }
  if (clientWidth > maxGameSide) {
    showMessage(engine, "", sjisFromUtf8("ＣＧサイズが大きすぎます。X=%d, Y=%d"),
                {clientWidth, clientHeight});
    reportErrorPlain(engine, error::outOfMemory, 1);
    return;
  }
  if (!allocatePresentBuffer(engine, clientWidth, clientHeight))
    reportErrorPlain(engine, error::fileOutOfMemory, 1, {""});
}

}  // namespace

void computePaths(Engine& engine) {
  Startup& s = engine.startup;
  s.hostExePath = engine.platform.executablePath();
  s.hostGameFolder = std::filesystem::absolute(s.launch.gameFolder).lexically_normal();
  // One engine binary serves many games: the game folder stands where the
  // executable's folder would, and the game's identity is the engine as if it
  // sat in that folder.
  std::string folder = engineFormOfPath(s.hostGameFolder);
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  s.exeFolder = folder + "\\";
  s.exePath = lowerAscii(s.exeFolder + engineFormOfPath(s.hostExePath.filename()));
  s.instanceName = replaceAsciiChar(s.exePath, '\\', ':');
  s.folderInstanceName = replaceAsciiChar(s.exeFolder, '\\', ':');
  s.appDataFolder = engineFormOfPath(engine.platform.dataHomeFolder());
  s.documentsFolder = engineFormOfPath(engine.platform.documentsFolder());
}

void buildCommandArgs(Engine& engine) {
  Startup& s = engine.startup;
  const auto& args = s.launch.gameArgs;
  s.commandArgs.fill(std::string());
  s.commandArgs[0] = std::to_string(std::min<size_t>(args.size(), 8));
  s.commandArgs[1] = engineFormOfPath(s.hostExePath);
  for (size_t i = 0; i < args.size() && i < 8; ++i) utf8ToSjis(args[i], s.commandArgs[i + 2]);
}

int winMain(Engine& engine, const LaunchRequest& launch) {
  Startup& s = engine.startup;
  s.launch = launch;
  if (!passGuard(engine)) {
    releaseLocks(s);
    return 0;
  }
  engine.platform.setCurrentFolder(s.hostGameFolder);
  if (!readAppendedBlock(engine) || (s.screenSaverBuild && screenSaverEnds(engine))) {
    releaseLocks(s);
    return 0;
  }
  if (initialise(engine) == 0) runGameLoop(engine);
  shutdown(engine);
  releaseLocks(s);
  if (s.restartOnExit) engine.platform.spawnProcess(s.hostExePath, s.launch.originalArgs);
  if (s.startupFailed || engine.errors.quitByError) return 1;
  return engine.loop.exitCode;
}

int initialise(Engine& engine) {
  Startup& s = engine.startup;
  Platform& platform = engine.platform;

  buildCommandArgs(engine);
  if (readEngineSettings(engine) != 0) return fail(engine);
  selectPixelRoutines(engine);
  probeDisplay(engine);
  if (s.osCode >= 1 && s.osCode <= 19) {
    showMessage(engine, sjisFromUtf8("エラー"),
                sjisFromUtf8("Windows95/NT3.5/NT4 では起動できません。"));
    return fail(engine);
  }
  if (buildDataKeys(engine) != 0) return fail(engine);

  if (equalsIgnoringCase(firstGameArg(engine), "/qlcfg")) {
    // The settings tool is this program's own --settings mode; only it runs.
    platform.spawnProcess(s.hostExePath, {"--settings", s.hostGameFolder.string()});
    return 1;
  }
  if (equalsIgnoringCase(firstGameArg(engine), "/info")) {
    engine.errors.caption = "License Information";
    reportErrorPlain(engine, error::licenseNotices, 1);
    return fail(engine);
  }
  if (buildPackIndex(engine) != 0) return fail(engine);

  if (!s.appendedData) {
    s.folderLock = platform.acquireInstanceLock(s.folderInstanceName);
    if (!s.folderLock) {
      platform.bringExistingForward(s.instanceName);
      releaseLocks(s);
      return 1;  // another copy of this game runs: not a failure
    }
    s.instanceLock.reset();  // one running game per folder from now on
  }

  if (s.packagedData) {
    s.dataFolder = s.exeFolder;
  } else if (runCompilerLink(engine, fillProcessTables) != 0) {
    return fail(engine);
  }

  fillProcessTables(engine);

  // A game on read-only media keeps its files elsewhere.
  s.readOnlyDataFolder = folderIsWritable(s.hostGameFolder) ? 0 : 1;

  if (!createWindowRecords(engine)) return fail(engine);
  if (loadConfiguration(engine) != 0) return fail(engine);
  engine.loop.threadedGameLoop = static_cast<uint8_t>(engine.config.threadedGameLoop);

  prepareGameSize(engine, engine.display.desktopWidth, engine.display.desktopHeight);

  if (!createWindow(engine, 0, s.instanceName)) {
    showMessage(engine, sjisFromUtf8("エラー"), sjisFromUtf8("ウィンドウが生成できませんでした。"));
    return fail(engine);
  }

  FrameLoop& loop = engine.loop;
  loop.logicFramesThisSecond = loop.drawnFramesThisSecond = 0;
  loop.logicFramesLastSecond = loop.drawnFramesLastSecond = 0;

  createMenuStrip(engine);
  if (createRootObjects(engine) != 0) return fail(engine);
  if (engine.config.soundEnabled && startSound(engine) != 0) engine.config.soundEnabled = 0;
  findJoysticks(engine);

  s.startTime = platform.millis();
  loop.timerBase.fill(s.startTime);

  loadEmoteDriver(engine);
  loadExtensionLibrary(engine);
  if (gpuRendererSelected(engine)) writeSystemReport(engine);

  if (loadCompiledData(engine) != 0) {
    requestClose(engine);
    return fail(engine);
  }
  startWorkerPool(engine);
  if (startSoundThread(engine) != 0) return fail(engine);
  if (applyStartupScreenMode(engine)) {
    // The display mode change settles before anything runs.
    engine.platform.showWindow(engine.display.windows[0].handle, true);
    const uint32_t start = platform.millis();
    while (platform.millis() - start < 1500) platform.sleep(1);
  }
  resetPacingClock(engine);

  if (gpuRendererSelected(engine)) {
    const int device = createGpuDevice(engine);
    if (device == 1) {
      showMessage(engine, "", sjisFromUtf8("GPU描画が出来ませんでした。CPU描画に移行します。"));
    } else if (device == -1) {
      engine.loop.quitFlag = 1;
      engine.startup.startupFailed = 1;
      return -1;
    }
  }
  return 0;
}

void shutdown(Engine& engine) {
  stopThreads(engine);
  shutdownEmote(engine);
  releaseGpuDevice(engine);
  stopSound(engine);
  closeMovie(engine);
  destroyMenus(engine);
  leaveFullScreen(engine);
  releaseDisplay(engine);
  destroyWindows(engine);
}

}  // namespace quillo
