/*
 * Serializes each compiled data file into a byte vector through a ByteWriter. Every writer puts a
 * tag prefix first, then its fields in a fixed order, and returns the buffer. Counts and lengths
 * pass through fitField, so input that is too large throws std::length_error instead of being cut.
 * The label table is the only writer that reorders its input: it sorts labels by hash and writes a
 * 256-entry index of bucket starts before the records. The writers share no state, so they can be
 * called in any order.
 */
#include "writers/data_writers.h"

#include <algorithm>
#include <string_view>

#include "common/byte_reader.h"
#include "common/murmur_hash.h"
#include "writers/fit_field.h"

namespace quillo {
namespace {

// The explicit length of 8 is needed because the tag holds a NUL; built from the bare literal, the
// view would stop at that NUL.
constexpr std::string_view fileTag{"QUILLO\0\1", 8};

// The engine reads nothing of the first `count` bytes; they name the writer.
void writeTag(ByteWriter& out, size_t count) { out.raw(fileTag.substr(0, count)); }

}  // namespace

std::vector<uint8_t> writeFormatDescriptor(const FormatDescriptor& format) {
  ByteWriter out;
  // Only four tag bytes here, so the version sits at offset 4 and the two counts at 8 and 12,
  // giving a 16-byte file.
  writeTag(out, 4);
  out.u32(format.version);
  out.u32(format.highestVariable);
  out.u32(format.systemCount);
  return out.take();
}

std::vector<uint8_t> writeScriptList(std::span<const ScriptListEntry> entries) {
  ByteWriter out;
  writeTag(out, 8);
  out.u32(fitField<uint32_t>(entries.size(), "the number of scripts"));
  for (const ScriptListEntry& entry : entries) {
    out.u32(entry.script);
    // Each entry is the script number, a length-prefixed name with no NUL, 16 zero bytes and the
    // value. For example, "main.qs" takes 4+4+7+16+4 = 35 bytes.
    out.u32(fitField<uint32_t>(entry.name.size(), "a script name's length"));
    out.raw(entry.name);
    out.zeros(16);
    out.u32(entry.value);
  }
  return out.take();
}

std::vector<uint8_t> writeVariableCatalogue(std::span<const VariableSource> declarations) {
  ByteWriter out;
  writeTag(out, 8);
  // The count has 16 bits, so more than 0xFFFF declarations throw before any record is written.
  out.u16(fitField<uint16_t>(declarations.size(), "the number of variable declarations",
                             maxVariableDeclarations));
  for (const VariableSource& declaration : declarations) {
    out.u8(declaration.scope);
    out.u16(declaration.script);
    out.u16(declaration.variable);
    out.u8(declaration.type);
    out.u8(fitField<uint8_t>(declaration.sizes.size(), "the number of an array's dimensions",
                             maxArrayDimensions));
    for (uint32_t size : declaration.sizes) out.u32(size);
    // The type byte chooses the form of the initial value. Any type byte other than these three
    // gets no initial value, so its record ends after the dimension sizes.
    switch (static_cast<VariableType>(declaration.type)) {
      case VariableType::integer:
        out.s64(declaration.initialInteger);
        break;
      case VariableType::floating:
        out.f64(declaration.initialFloat);
        break;
      case VariableType::string:
        // A string's initial value is expression code, written as a 16-bit length and then the raw
        // bytes.
        out.u16(fitField<uint16_t>(declaration.initialStringCode.size(),
                                   "the length of a string's initial code", maxInitialStringCode));
        out.raw(declaration.initialStringCode);
        break;
      default:
        break;
    }
  }
  return out.take();
}

std::vector<uint8_t> writeLabelTable(std::span<const LabelSource> labels) {
  struct Entry {
    const LabelSource* source;
    uint32_t hash;
  };
  std::vector<Entry> entries;
  entries.reserve(labels.size());
  for (const LabelSource& label : labels) {
    // The length is checked before sorting, so a name that is too long throws before any output.
    // The result is discarded because the record writes the length later with a plain cast.
    fitField<uint8_t>(label.name.size(), "a label name's length", maxLabelName);
    // A given hash is used as it stands. The pointer refers into the caller's span and is only
    // used during this call.
    entries.push_back({&label, label.hash.value_or(murmurHash2(label.name))});
  }
  // A stable sort keeps labels with equal hashes in the order given.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.hash < b.hash; });

  ByteWriter out;
  writeTag(out, 8);
  out.u32(fitField<uint32_t>(entries.size(), "the number of labels"));
  // A top byte without labels points at the next label with a larger one, so
  // that a search starting there finds nothing before its own bucket.
  for (uint32_t topByte = 0; topByte < 256; ++topByte) {
    // A linear scan for each top byte finds the first entry whose top byte is at or above it, or
    // the count when there is none. For example, top bytes 0x05, 0x05, 0x80 give 0 for 0x00–0x05,
    // 2 for 0x06–0x80 and 3 from 0x81 on.
    const auto first = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
      return (entry.hash >> 24) >= topByte;
    });
    out.u32(static_cast<uint32_t>(first - entries.begin()));  // at most the count
  }
  // Each record is 13 bytes plus the name.
  for (const Entry& entry : entries) {
    const std::string& name = entry.source->name;
    out.u8(static_cast<uint8_t>(name.size()));  // checked above
    out.raw(name);
    out.u32(entry.hash);
    out.u32(entry.source->position);
    out.u16(entry.source->script);
    out.u8(entry.source->branchDepth);
    out.u8(entry.source->loopDepth);
  }
  return out.take();
}

std::vector<uint8_t> writeConfiguration(const Configuration& config) {
  ByteWriter out;
  writeTag(out, 8);
  // Eight zero bytes follow the tag, so the game width starts at offset 16.
  out.zeros(8);
  out.s32(config.gameWidth);
  out.s32(config.gameHeight);
  out.u32(config.showAfterFirstFrame);
  // The extension orders fill fixed 8- and 4-byte fields padded with zeros. A 5-byte image order,
  // for example, gets 3 zeros.
  out.raw(config.imageExtensionOrder);
  out.zeros(8 - config.imageExtensionOrder.size());
  out.raw(config.soundExtensionOrder);
  out.zeros(4 - config.soundExtensionOrder.size());
  out.s32(config.threadedGameLoop);
  out.u32(config.debugMode);
  out.u32(config.soundEnabled);
  out.u32(config.sizingBorder);
  out.u32(config.windowFrame);
  out.u32(config.storedOption1);
  out.u32(config.storedOption2);
  out.u32(config.storedOption3);
  // Four zero bytes come before the title's 16-bit length.
  out.zeros(4);
  // The field holds more than the engine accepts; the engine's own limit is its
  // to report.
  out.u16(fitField<uint16_t>(config.title.size(), "the title's length", maxTitleField));
  out.raw(config.title);
  return out.take();
}

std::vector<uint8_t> writeErrorTexts(std::span<const ErrorTextEntry> entries) {
  ByteWriter out;
  writeTag(out, 8);
  out.u32(fitField<uint32_t>(entries.size(), "the number of error texts"));
  // Four zero bytes follow the count, so the first entry starts at offset 16.
  out.zeros(4);
  for (const ErrorTextEntry& entry : entries) {
    out.u32(static_cast<uint32_t>(entry.number));  // the same 32 bits
    out.cString(entry.text);
  }
  return out.take();
}

}  // namespace quillo
