/*
 * Parses the format descriptor, script list, variable catalogue and label table, and looks labels
 * up by name. Each parser reads through a ByteReader and checks ok() after its reads. Before
 * allocating anything, it checks that the announced record count can fit in the bytes left.
 * findLabel depends on parseLabelTable's hash-ordered labels and bucket starts.
 */
#include "common/byte_reader.h"
#include "common/murmur_hash.h"
#include "scriptdata/data_files.h"

namespace quillo {
namespace {

constexpr size_t scriptEntryFixedSize = 28;     // number, name length, 16 bytes, value
constexpr size_t variableEntryMinimumSize = 7;  // scope, script, variable, type, dimensions
constexpr size_t labelEntryFixedSize = 13;      // length byte, hash, position, script, two depths

// Names are used as NUL-terminated strings, so a name holding a NUL ends there.
std::string_view untilNul(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

// True when `count` records of at least `recordSize` bytes can follow in the
// reader; checked before anything is allocated for them.
bool countFits(const ByteReader& reader, uint64_t count, size_t recordSize) {
  // Dividing instead of multiplying cannot overflow: with 100 bytes left and 28-byte records at
  // most 3 fit, so a count of 4 fails.
  return count <= reader.remaining() / recordSize;
}

}  // namespace

bool parseFormatDescriptor(std::span<const uint8_t> file, FormatDescriptor& out) {
  ByteReader reader(file);
  reader.seek(4);
  out.version = reader.u32();
  out.highestVariable = reader.u32();
  out.systemCount = reader.u32();
  return reader.ok();
}

bool parseScriptList(std::span<const uint8_t> file, ScriptList& out, bool& numberOutOfRange) {
  numberOutOfRange = false;
  out = {};
  ByteReader reader(file);
  reader.seek(8);
  const uint32_t count = reader.u32();
  // Only the fixed 28-byte part is counted here; names make records longer, so each record's reads
  // are still checked.
  if (!reader.ok() || !countFits(reader, count, scriptEntryFixedSize)) return false;
  out.scriptNames.resize(count);
  out.scriptValues.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = reader.u32();
    // Numbers index scriptNames, so one at or past count is refused before use; values are stored
    // by file position instead.
    if (reader.ok() && number >= count) {
      numberOutOfRange = true;
      return false;
    }
    const uint32_t nameLength = reader.u32();
    const std::string_view name = reader.text(nameLength);
    reader.skip(16);
    const uint32_t value = reader.u32();
    if (!reader.ok()) return false;
    // A later record with an already used number overwrites the earlier name, and numbers no
    // record gives keep an empty name.
    out.scriptNames[number] = untilNul(name);
    out.scriptValues[i] = value;
  }
  return true;
}

bool parseVariableCatalogue(std::span<const uint8_t> file, std::vector<VariableDeclaration>& out) {
  out.clear();
  ByteReader reader(file);
  reader.seek(8);
  const uint16_t count = reader.u16();
  if (!reader.ok() || !countFits(reader, count, variableEntryMinimumSize)) return false;
  out.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    VariableDeclaration declaration;
    declaration.scope = reader.u8();
    declaration.script = reader.u16();
    declaration.variable = reader.u16();
    declaration.type = reader.u8();
    const uint8_t dimensions = reader.u8();
    // The sizes are taken as one block, so a single ok() check covers them before the vector is
    // sized.
    ByteReader sizes(reader.bytes(size_t{dimensions} * 4));
    if (!reader.ok()) return false;
    declaration.sizes.resize(dimensions);
    for (uint32_t& size : declaration.sizes) size = sizes.u32();
    switch (static_cast<VariableType>(declaration.type)) {
      case VariableType::integer:
        declaration.initialInteger = reader.s64();
        break;
      case VariableType::floating:
        declaration.initialFloat = reader.f64();
        break;
      case VariableType::string:
        // The initial string code stays a span into the file, so the file must outlive the
        // declarations.
        declaration.initialStringCode = reader.bytes(reader.u16());
        break;
      default:
        break;  // declares no value and carries none
    }
    if (!reader.ok()) return false;
    out.push_back(std::move(declaration));
  }
  return true;
}

bool parseLabelTable(std::span<const uint8_t> file, LabelTable& out) {
  out = {};
  ByteReader reader(file);
  reader.seek(8);
  const uint32_t count = reader.u32();
  // The 256 bucket starts are read before the count check, so the labels are measured against the
  // bytes after them.
  for (uint32_t& start : out.bucketStart) start = reader.u32();
  if (!reader.ok() || !countFits(reader, count, labelEntryFixedSize)) return false;
  // Labels whose hash has the top byte 0 always start the table.
  out.bucketStart[0] = 0;
  out.labels.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    LabelRecord label;
    label.name = untilNul(reader.text(reader.u8()));
    label.hash = reader.u32();
    label.position = reader.u32();
    label.script = reader.u16();
    label.branchDepth = reader.u8();
    label.loopDepth = reader.u8();
    if (!reader.ok()) return false;
    out.labels.push_back(std::move(label));
  }
  return true;
}

int findLabel(const LabelTable& table, std::string_view name) {
  // The hash covers the whole name, while the comparison uses the part before any NUL, as stored
  // names were cut the same way.
  const uint32_t hash = murmurHash2(name);
  const std::string_view wanted = untilNul(name);
  const size_t count = table.labels.size();
  // The scan starts at the first label whose hash shares the top byte and can run on to the end of
  // the table, not just that bucket; e.g. a hash with top byte 0x3A starts at bucketStart[0x3A].
  for (size_t i = table.bucketStart[hash >> 24]; i < count; ++i) {
    const LabelRecord& label = table.labels[i];
    if (label.hash == hash && label.name == wanted) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quillo
