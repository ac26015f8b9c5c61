#include "commands/files/file_query_commands.h"

#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/errors.h"
#include "files/engine_settings.h"
#include "files/registry_file.h"
#include "platform/platform.h"
#include "scriptdata/command_args.h"
#include "storage/file_lookup.h"
#include "storage/host_files.h"
#include "vm/arguments.h"
#include "vm/command_helpers.h"
#include "vm/variables.h"

namespace quillo {

namespace fs = std::filesystem;

namespace {

namespace info = arg::fileInformation;

constexpr size_t registryFileLimit = size_t{1} << 20;
constexpr size_t registryValueLimit = 1023;  // bytes of Shift-JIS a value gives at most

constexpr std::string_view imageExtensions[] = {".bmp", ".png", ".jpg", ".gif", ".psd"};
constexpr std::string_view soundExtensions[] = {".ogg", ".wav"};

constexpr std::string_view registryRoots[] = {
    "HKEY_CLASSES_ROOT\\",     "HKEY_CURRENT_USER\\",   "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\",
    "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\", "HKEY_DYN_DATA\\"};

std::string_view untilNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// 0 when the write went through or was skipped silently (an element outside
// the variable); -1 when it was reported (a variable of another kind).
int commandResult(Engine& engine, int written) {
  return written != 0 && engine.loop.quitFlag ? -1 : 0;
}

// A host path in the engine's form: Shift-JIS, '\' between components.
std::string engineFormOfPath(const fs::path& hostPath) {
  std::string sjis;
  utf8ToSjis(hostPath.generic_string(), sjis);
  return replaceAsciiChar(sjis, '/', '\\');
}

// The name as the game names its files: '\' between components, lower case.
std::string gameFileName(std::string_view sjisName) {
  return lowerAscii(replaceAsciiChar(untilNul(sjisName), '/', '\\'));
}

bool foundInSources(Engine& engine, const std::string& name) {
  FileLocation location;
  return findFile(engine, name, location, false) == FindStatus::found;
}

// Whether the object exists: a folder on disk, or a file any source holds (an
// image or a sound also under its name with one of the usual extensions).
bool objectExists(Engine& engine, int object, std::string_view name) {
  if (object == info::folderPath) {
    const ConfinedStat stat = statConfined(scriptFileRoots(engine), hostPathOfScriptPath(name));
    return stat.exists && stat.folder;
  }
  const std::string file = gameFileName(name);
  if (foundInSources(engine, file)) return true;
  std::span<const std::string_view> extensions;
  if (object == info::imagePath) extensions = imageExtensions;
  if (object == info::soundPath) extensions = soundExtensions;
  for (const std::string_view extension : extensions) {
    if (foundInSources(engine, file + std::string(extension))) return true;
  }
  return false;
}

// The size of the file on disk; 0 for a folder, a missing file, or an object
// that is not named as a data file.
int64_t objectSize(Engine& engine, int object, std::string_view name) {
  if (object != info::dataPath) return 0;
  const ConfinedStat stat = statConfined(scriptFileRoots(engine), hostPathOfScriptPath(name));
  return stat.exists && !stat.folder ? static_cast<int64_t>(stat.size) : 0;
}

// The program the desktop opens the file with, in the engine's form; empty
// when there is none.
std::string objectProgram(Engine& engine, std::string_view name) {
  const fs::path file = engine.startup.hostGameFolder / hostPathOfScriptPath(name);
  const fs::path program = engine.platform.associatedProgram(file);
  return program.empty() ? std::string() : engineFormOfPath(program);
}

bool hasRegistryRoot(std::string_view key) {
  for (const std::string_view root : registryRoots) {
    if (key.starts_with(root)) return true;
  }
  return false;
}

// The first `limit` bytes of Shift-JIS text, a double-byte character kept whole or dropped.
std::string cutSjis(std::string_view text, size_t limit) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + (isLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1);
    if (next > limit || next > text.size()) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

// The value the registry file gives, in Shift-JIS; nothing when it has none
// (or there is no file).
std::optional<std::string> registryValue(Engine& engine, std::string_view key,
                                         std::string_view valueName) {
  const fs::path path =
      registryFilePath(engine.platform.configHomeFolder(), engine.startup.hostGameFolder);
  std::vector<uint8_t> bytes;
  if (host::readHostFile(path, bytes, registryFileLimit, host::BeyondLimit::ignore).status !=
      host::HostReadStatus::ok) {
    return std::nullopt;
  }
  const RegistryValues values = parseRegistryFile(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const std::string* text = values.find(sjisToUtf8(key), sjisToUtf8(valueName));
  if (!text) return std::nullopt;
  std::string sjis;
  utf8ToSjis(*text, sjis);  // characters without a Shift-JIS form arrive as '?'
  return cutSjis(sjis, registryValueLimit);
}

}  // namespace

ConfinedRoots scriptFileRoots(Engine& engine) {
  return ConfinedRoots{engine.startup.hostGameFolder, hostSaveFolder(engine)};
}

std::string hostPathOfScriptPath(std::string_view sjisPath) {
  return sjisToUtf8(replaceAsciiChar(lowerAscii(untilNul(sjisPath)), '\\', '/'));
}

// fileInformation: one of folderPath, dataPath, imagePath and soundPath names
// the object, one of exists, size and program asks the question (of several
// given, the argument with the higher number counts), the answer goes to `result`.
int fileInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::fileInformation) != 0) return -1;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(info::result);
  if (!result) return 0;
  int object = -1;
  for (const int n : {info::folderPath, info::dataPath, info::imagePath, info::soundPath}) {
    if (args.given(n)) object = n;
  }
  int question = -1;
  for (const int n : {info::exists, info::size, info::program}) {
    if (args.given(n)) question = n;
  }
  if (object < 0 || question < 0) return 0;

  const auto number = static_cast<uint32_t>(result->refVariable);
  const int64_t element = result->refElement;
  const std::string_view name = args.text(object);
  try {
    if (question == info::exists) {
      return commandResult(
          engine, writeNumber(engine, number, element, objectExists(engine, object, name)));
    }
    if (question == info::size) {
      return commandResult(engine,
                           writeNumber(engine, number, element, objectSize(engine, object, name)));
    }
    const std::string program = object == info::folderPath ? "" : objectProgram(engine, name);
    return commandResult(engine, writeString(engine, number, element, program));
  } catch (const std::bad_alloc&) {
    reportError(engine, error::outOfMemory, 1);
    return -1;
  }
}

// registry: the string value `valueName` of `key` from the registry file (see
// files/registry_file.h). A key outside the registry's roots asks nothing.
int registryCommand(Engine& engine) {
  if (fetchArguments(engine, slot::registry) != 0) return -1;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(arg::registry::result);
  if (!result) return 0;
  const std::string key = replaceAsciiChar(untilNul(args.text(arg::registry::key)), '/', '\\');
  if (!hasRegistryRoot(key)) return 0;

  std::optional<std::string> value;
  try {
    value = registryValue(engine, key, untilNul(args.text(arg::registry::valueName)));
  } catch (const std::bad_alloc&) {
    reportError(engine, error::outOfMemory, 1);
    return -1;
  }
  const auto number = static_cast<uint32_t>(result->refVariable);
  const int64_t element = result->refElement;
  switch (referencedType(engine, *result)) {
    case integerValue:
    case floatValue:
      // The values are strings: a number variable learns only that there is none.
      return value ? 0 : commandResult(engine, writeNumber(engine, number, element, 0));
    default:
      return commandResult(engine, writeString(engine, number, element, value.value_or("")));
  }
}

}  // namespace quillo
