// The pack archives as a source of the file lookup.
#pragma once

#include <string_view>

namespace quillo {

struct Engine;
struct FileLocation;

// 2 when an archive holds the name (sets source, packSlot, packNumber, type and
// entryPosition), 0 when none does, -2 when an archive cannot be opened or
// read. Hashes are taken over the exact bytes, so the name must already be in
// the lower-case form the archives store.
int findInPacks(Engine& engine, std::string_view name, FileLocation& location);

// Reads a found entry with the results of loadFoundFile: 0 with data and size
// set, -2 damaged data, -3 unreadable or out of memory; each failure reported.
int loadPackEntry(Engine& engine, FileLocation& location, std::string_view name);

}  // namespace quillo
