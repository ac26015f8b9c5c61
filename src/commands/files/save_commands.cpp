#include "commands/files/save_commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/byte_reader.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/frame_loop.h"
#include "files/engine_settings.h"
#include "files/save_data.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "platform/host/file_read.h"
#include "platform/platform.h"
#include "scriptdata/command_args.h"
#include "storage/host_files.h"
#include "vm/arguments.h"
#include "vm/command_helpers.h"
#include "vm/variables.h"

namespace quillo {

namespace fs = std::filesystem;

namespace {

constexpr size_t maxSaveNameBytes = 32;
// Where a layer record's image of the layer's record holds its size, the only
// bytes of it that are ever read back.
constexpr size_t layerImageWidthAt = 120;
constexpr size_t layerImageHeightAt = 124;
// What a save file is read on in when its size says nothing more.
constexpr size_t readChunk = 65536;

// Reads on to the end of the file, or refuses it (tooLarge) once it holds more
// than `limit` bytes: the size the file had when it was opened first, then on
// in chunks, so that a file that grows is still cut at the limit.
host::HostFileRead readToEnd(host::HostFile& file, std::vector<uint8_t>& bytes, uint64_t limit) {
  if (file.size() > limit) return {host::HostReadStatus::tooLarge};
  uint64_t want = file.size() > bytes.size() ? file.size() - bytes.size() : readChunk;
  while (true) {
    want = std::min<uint64_t>(want, limit + 1 - std::min<uint64_t>(bytes.size(), limit));
    const size_t before = bytes.size();
    if (const host::HostFileRead read = file.append(bytes, static_cast<size_t>(want));
        read.status != host::HostReadStatus::ok) {
      return read;
    }
    if (bytes.size() > limit) return {host::HostReadStatus::tooLarge};
    if (bytes.size() - before < want) return {};  // the end of the file
    want = readChunk;
  }
}

bool holdsFolderSeparator(std::string_view sjis) {
  for (size_t i = 0; i < sjis.size(); ++i) {
    if (isLeadByte(static_cast<unsigned char>(sjis[i]))) {
      ++i;
    } else if (sjis[i] == '\\') {
      return true;
    }
  }
  return false;
}

// The file a save name stands for: '/' read as '\', letters in lower case (save
// names ignore case, as they do where the format comes from), ".sd" added when
// missing. Nothing after reporting a name that is too long or names a folder.
std::optional<std::string> saveFileName(Engine& engine, std::string_view name) {
  if (name.size() > maxSaveNameBytes) {
    reportError(engine, error::saveNameTooLong, 1);
    return std::nullopt;
  }
  std::string file = lowerAscii(replaceAsciiChar(name, '/', '\\'));
  if (holdsFolderSeparator(file)) {
    reportError(engine, error::folderInSaveName, 1);
    return std::nullopt;
  }
  if (file.size() < 3 || file.compare(file.size() - 3, 3, ".sd") != 0) file += ".sd";
  return file;
}

// The plain layer a layer name (with its number, if any) names; nullptr after
// a report.
ObjectNode* findSavedLayer(Engine& engine, int command, std::string_view name,
                           const FetchedArgument* number, std::string& path) {
  const std::string written =
      number ? std::string(name) + "." + std::to_string(number->value) : std::string(name);
  if (resolvePath(engine, path, written, currentLayerSet(engine), false) < 0) return nullptr;
  ObjectNode* node = findNode(engine, engine.objects.layers, path, findPlain);
  if (node && node->layer) return node;
  if (engine.loop.quitFlag == 0) {
    reportError(engine, error::layerNotFound, 1, {commandName(engine, command), path});
  }
  return nullptr;
}

// ---- Saving ----

void layerPayload(const Layer& layer, ByteWriter& out) {
  const uint64_t pixelBytes = uint64_t{4} * layer.width * layer.height;
  out.u32(layerImageSize);
  out.u32(static_cast<uint32_t>(pixelBytes));
  const size_t image = out.size();
  out.zeros(layerImageSize);
  out.patchU32(image + layerImageWidthAt, static_cast<uint32_t>(layer.width));
  out.patchU32(image + layerImageHeightAt, static_cast<uint32_t>(layer.height));
  const auto& pixels = layer.pixels.bytes;
  const size_t stored = std::min<uint64_t>(pixels.size(), pixelBytes);
  out.raw(std::span<const uint8_t>(pixels.data(), stored));
  out.zeros(pixelBytes - stored);  // a layer without its picture saves blank pixels
}

void writeElement(const Variable& variable, int64_t element, ByteWriter& out) {
  switch (variable.type) {
    case integerValue:
      out.s64(variable.integers[element]);
      break;
    case floatValue:
      out.f64(variable.floats[element]);
      break;
    default:
      out.u32(static_cast<uint32_t>(variable.strings[element].size()));
      out.raw(variable.strings[element]);
      break;
  }
}

uint32_t elementBytes(const Variable& variable, int64_t element) {
  return variable.type == stringValue ? static_cast<uint32_t>(variable.strings[element].size() + 4)
                                      : 8u;
}

// The variable record's payload: the whole variable for a reference (&name),
// else the one element named. False after a report.
bool variablePayload(Engine& engine, const FetchedArgument& reference, ByteWriter& out) {
  const uint32_t number = static_cast<uint32_t>(reference.refVariable);
  const auto& table = engine.vm.variables.table;
  const Variable* variable = number < table.size() ? &table[number] : nullptr;
  if (!variable || variable->type == noValue) {
    reportError(engine, error::missingVariable, 1, {int64_t{number}});
    return false;
  }
  out.u32(variable->type);
  if (reference.refFlag) {
    out.u32(variable->dimensionCount);
    for (int d = 0; d < variable->dimensionCount; ++d) out.u32(variable->dimensionSize[d]);
    uint64_t total = 0;
    for (int64_t e = 0; e < variable->elementCount; ++e) total += elementBytes(*variable, e);
    out.u32(static_cast<uint32_t>(total));
    for (int64_t e = 0; e < variable->elementCount; ++e) writeElement(*variable, e, out);
    return true;
  }
  const int64_t element = reference.refElement;
  if (element < 0 || element >= variable->elementCount) {
    reportError(engine, error::indexOutOfRange, 1);
    return false;
  }
  out.u32(0);
  out.u32(elementBytes(*variable, element));
  writeElement(*variable, element, out);
  return true;
}

// Reads the save file at `path` that a save rewrites. Its start comes first:
// a foreign or damaged one is all that is read (writePendingBlocks refuses it),
// and a file longer than any save file can be is refused (tooLarge) before the
// rest is read. Memory the bytes cannot have throws std::bad_alloc.
host::HostFileRead readExistingSave(const fs::path& path, std::vector<uint8_t>& existing) {
  host::HostFile file;
  if (const host::HostFileRead opened = file.open(path);
      opened.status != host::HostReadStatus::ok) {
    return opened;
  }
  if (const host::HostFileRead read = file.append(existing, firstStoredBlockOffset);
      read.status != host::HostReadStatus::ok ||
      checkSaveFileStart(existing) != SaveFileFault::none) {
    return read;
  }
  return readToEnd(file, existing, maxSaveFileSize());
}

// Writes every pending block into the save file and discards them.
int writeSaveFile(Engine& engine, const std::string& fileName) {
  const fs::path folder = hostSaveFolder(engine);
  const fs::path path = folder / hostFormOfPath(engine, fileName);
  auto unwritable = [&](int errorNumber) {
    reportError(engine, error::saveFileUnwritable, 1,
                {commandName(engine, slot::saveData), fileName, int64_t{errorNumber},
                 std::string(std::strerror(errorNumber))});
    return -1;
  };
  std::vector<uint8_t> existing;
  host::HostFileRead read;
  try {
    read = readExistingSave(path, existing);
  } catch (const std::bad_alloc&) {
    reportError(engine, error::outOfMemory, 1);
    return -1;
  }
  const bool exists = read.error != ENOENT;
  if (read.status == host::HostReadStatus::tooLarge) return unwritable(EFBIG);
  if (exists && read.status != host::HostReadStatus::ok) return unwritable(read.error);
  if (!exists) {
    std::error_code ignored;  // a folder that cannot be made fails the write below
    fs::create_directories(folder, ignored);
  }

  std::vector<uint8_t> bytes;
  SaveFileFault fault;
  try {
    fault = writePendingBlocks(existing, exists, engine.saves, bytes);
  } catch (const std::bad_alloc&) {
    reportError(engine, error::outOfMemory, 1);
    return -1;
  }
  if (fault != SaveFileFault::none) {
    reportError(engine,
                fault == SaveFileFault::wrongVersion ? error::saveFileVersion : error::notSaveFile,
                1);
    return -1;
  }
  // The new file takes the old one's place only once it is whole on the disk.
  if (const int writeError = engine.platform.replaceFile(path, bytes)) {
    return unwritable(writeError);
  }
  engine.saves.discardAll();
  return 0;
}

// ---- Loading ----

int loadIntoLayer(Engine& engine, const std::string& path, const StoredRecord& record,
                  std::span<const uint8_t> payload) {
  if (record.kind != layerRecordKind) {
    reportError(engine, error::notLayerRecord, 1);
    return -1;
  }
  SavedLayer saved;
  if (!parseSavedLayer(payload, saved)) {
    reportError(engine, error::layerRecordDamaged, 1);
    return -1;
  }
  // The picture is made before the old layer goes, so a refused size leaves it.
  PixelBuffer picture;
  BudgetShare share;
  if (!allocateLayerPixels(engine, picture, share, saved.width, saved.height)) return -1;
  std::copy(saved.pixels.begin(), saved.pixels.end(), picture.bytes.begin());

  ObjectNode* old = findNode(engine, engine.objects.layers, path, findPlain);
  if (old) {
    invalidateInParents(engine, *old);
    freeLayerNode(engine, *old);
  }
  ObjectNode* node = createNode(engine, engine.objects.layers, path, false, 1);
  if (!node) return -1;
  Layer* layer = newLayerRecord(engine, *node);
  if (!layer) return -1;
  layer->width = saved.width;
  layer->height = saved.height;
  replaceLayerPixels(*layer, std::move(picture), std::move(share));
  engine.graphics.redrawNeeded = 1;
  invalidateInParents(engine, *node);
  return 0;
}

int loadIntoVariable(Engine& engine, const FetchedArgument& reference, const StoredRecord& record,
                     std::span<const uint8_t> payload) {
  auto fail = [&](ErrorNumber number, ErrorArgs args = {}) {
    reportError(engine, number, 1, args);
    return -1;
  };
  if (record.kind != variableRecordKind) return fail(error::notVariableRecord);
  const uint32_t number = static_cast<uint32_t>(reference.refVariable);
  auto& table = engine.vm.variables.table;
  if (number >= table.size() || table[number].type == noValue) {
    return fail(error::missingVariable, {int64_t{number}});
  }
  const Variable& variable = table[number];

  SavedVariable saved;
  const SavedVariableFault fault = parseSavedVariable(payload, saved);
  if (fault == SavedVariableFault::badKind) return fail(error::malformedSaveRecord);
  if (saved.kind != variable.type) return fail(error::savedKindMismatch, {int64_t{variable.type}});
  if (fault == SavedVariableFault::tooLarge) return fail(error::savedValuesTooLarge);
  if (fault != SavedVariableFault::none) return fail(error::malformedSaveRecord);

  const bool whole = reference.refFlag != 0;
  if (whole) {
    if (saved.dimensionCount != variable.dimensionCount) return fail(error::savedDimensionCount);
    for (uint32_t d = 0; d < saved.dimensionCount; ++d) {
      if (saved.sizes[d] != variable.dimensionSize[d]) return fail(error::savedDimensionSizes);
    }
  } else if (saved.dimensionCount != 0) {
    return fail(error::savedDimensionCount);
  }

  // Everything is checked before the first value is stored.
  if (saved.kind == stringValue) {
    std::vector<std::string_view> texts;
    if (!splitSavedStrings(saved.values, texts)) return fail(error::malformedSaveRecord);
    if (static_cast<int64_t>(texts.size()) > variable.elementCount) {
      return fail(error::savedDimensionSizes);
    }
    for (size_t e = 0; e < texts.size(); ++e) {
      if (writeString(engine, number, static_cast<int64_t>(e), texts[e]) != 0) return -1;
    }
    return 0;
  }
  ByteReader items(saved.values);
  const int64_t first = whole ? 0 : reference.refElement;
  const int64_t count = static_cast<int64_t>(saved.values.size() / 8);
  if (first < 0 || first + count > variable.elementCount) return fail(error::savedDimensionSizes);
  for (int64_t e = 0; e < count; ++e) {
    if (saved.kind == integerValue) {
      writeNumber(engine, number, first + e, items.s64());
    } else {
      writeFloat(engine, number, first + e, items.f64());
    }
  }
  return 0;
}

std::string noMemoryMessage() { return sjisFromUtf8("[Load]メモリ不足エラーです。"); }

// The result of reading block `number` of save file `fileName` into `record`,
// its packed bytes kept in `packed`. Only the header, the table and the one
// block are read. A file that cannot be read, or is longer than a save file
// can be, is reported here (the "cannot open" error), as is a record there is
// no memory for, and gives nullopt.
std::optional<BlockLookup> readStoredRecord(Engine& engine, const std::string& fileName, int number,
                                            StoredRecord& record, std::vector<uint8_t>& packed) {
  auto unopenable = [&] {
    reportError(engine, error::saveFileUnopenable, 1, {fileName});
    return std::nullopt;
  };
  host::HostFile file;
  if (file.open(hostSaveFolder(engine) / hostFormOfPath(engine, fileName)).status !=
      host::HostReadStatus::ok) {
    return unopenable();
  }
  std::vector<uint8_t> start;
  if (file.append(start, firstStoredBlockOffset).status != host::HostReadStatus::ok) {
    return unopenable();
  }
  // A foreign file fails on its first bytes, whatever its length.
  if (const SaveFileFault fault = checkSaveFileStart(start); fault != SaveFileFault::none) {
    return fault == SaveFileFault::wrongVersion ? BlockLookup::wrongVersion
                                                : BlockLookup::notSaveFile;
  }
  if (file.size() > maxSaveFileSize()) return unopenable();
  uint32_t offset = 0;
  const BlockLookup located = locateStoredBlock(start, file.size(), number, offset);
  if (located != BlockLookup::found) return located;

  std::vector<uint8_t> header;
  host::HostFileRead read = file.seek(offset);
  if (read.status == host::HostReadStatus::ok) read = file.append(header, storedBlockHeaderSize);
  if (read.status != host::HostReadStatus::ok && read.error != 0) return unopenable();
  // The file ended sooner than it said when it was opened.
  if (read.status != host::HostReadStatus::ok || header.size() < storedBlockHeaderSize) {
    return BlockLookup::unreadable;
  }
  uint32_t packedSize = 0;
  const BlockLookup checked =
      readStoredBlockHeader(header, offset, file.size(), record, packedSize);
  if (checked != BlockLookup::found) return checked;
  // The size was checked against the file's and the record kind's largest.
  try {
    read = file.append(packed, packedSize);
  } catch (const std::bad_alloc&) {
    showMessage(engine, "", noMemoryMessage());
    return std::nullopt;
  }
  if (read.status != host::HostReadStatus::ok) return unopenable();
  if (packed.size() < packedSize) return BlockLookup::unreadable;
  record.packed = packed;
  return BlockLookup::found;
}

}  // namespace

int saveDataCommand(Engine& engine) {
  if (fetchArguments(engine, slot::saveData) != 0) return -1;
  const Arguments& args = engine.vm.args;
  namespace a = arg::saveData;

  const ObjectNode* layerNode = nullptr;
  if (args.given(a::layerName)) {
    std::string path;
    layerNode = findSavedLayer(engine, slot::saveData, args.text(a::layerName),
                               args.find(a::layerNumber), path);
    if (!layerNode) return -1;
  }
  std::optional<std::string> fileName;
  if (args.given(a::saveName)) {
    fileName = saveFileName(engine, args.text(a::saveName));
    if (!fileName) return -1;
  }

  if (const FetchedArgument* blockArgument = args.find(a::block)) {
    // The range check took the low 32 bits.
    const int number = static_cast<int>(static_cast<uint32_t>(blockArgument->value));
    std::vector<uint8_t>& block = engine.saves.block(number);
    if (!block.empty()) {
      reportError(engine, error::saveBlockInUse, 1,
                  {commandName(engine, slot::saveData),
                   argumentName(engine, slot::saveData, a::block), int64_t{number}});
      return -1;
    }
    ByteWriter payload;
    uint8_t kind = variableRecordKind;
    if (layerNode) {
      kind = layerRecordKind;
      layerPayload(*layerNode->layer, payload);
    } else if (const FetchedArgument* variable = args.find(a::variable)) {
      if (!variablePayload(engine, *variable, payload)) return -1;
    }
    if (payload.size() > 0) {
      block.reserve(payload.size() + payload.size() / 2);
      if (!appendRecord(block, kind, payload.bytes())) {
        showMessage(engine, "", "Compress Error.");
      }
    }
  }

  if (!fileName) return 0;  // the blocks wait for a save with a file name
  return writeSaveFile(engine, *fileName);
}

int discardSaveDataCommand(Engine& engine) {
  if (fetchArguments(engine, slot::discardSaveData) != 0) return -1;
  engine.saves.discardAll();
  return 0;
}

int loadDataCommand(Engine& engine) {
  if (fetchArguments(engine, slot::loadData) != 0) return -1;
  const Arguments& args = engine.vm.args;
  namespace a = arg::loadData;

  std::string layerPath;
  if (args.given(a::layerName) && !findSavedLayer(engine, slot::loadData, args.text(a::layerName),
                                                  args.find(a::layerNumber), layerPath)) {
    return -1;
  }
  const std::optional<std::string> fileName = saveFileName(engine, args.text(a::saveName));
  if (!fileName) return -1;
  StoredRecord record;
  std::vector<uint8_t> packed;
  const int block = static_cast<int>(static_cast<uint32_t>(args.value(a::block, 0)));
  const std::optional<BlockLookup> lookup =
      readStoredRecord(engine, *fileName, block, record, packed);
  if (!lookup) return -1;
  switch (*lookup) {
    case BlockLookup::notSaveFile:
      reportError(engine, error::notSaveFile, 1);
      return -1;
    case BlockLookup::wrongVersion:
      reportError(engine, error::saveFileVersion, 1);
      return -1;
    case BlockLookup::empty:
      // Asking for a block that was never saved is not fatal: the script goes on.
      reportError(engine, error::saveBlockEmpty, 0);
      return 0;
    case BlockLookup::unreadable:
      showMessage(engine, "", "Load Error.");
      return -1;
    case BlockLookup::found:
      break;
  }
  std::vector<uint8_t> payload;
  switch (inflateRecord(record, payload, runStopCheck(engine))) {
    case RecordInflate::failed:
      showMessage(engine, "", "Load Error.");
      return -1;
    case RecordInflate::noMemory:
      showMessage(engine, "", noMemoryMessage());
      return -1;
    case RecordInflate::stopped:
      runMustEnd(engine);
      return -1;
    case RecordInflate::inflated:
      break;
  }

  if (args.given(a::layerName)) return loadIntoLayer(engine, layerPath, record, payload);
  if (const FetchedArgument* variable = args.find(a::variable)) {
    return loadIntoVariable(engine, *variable, record, payload);
  }
  return 0;
}

}  // namespace quillo
