// The pack archives as a source of the file lookup.
#pragma once

#include <string_view>

#include "storage/file_lookup.h"

namespace quillo {

struct Engine;

// Found when an archive holds the name (sets source, packSlot, packNumber, type
// and entryPosition), notFound when none does, failed when an archive cannot be
// opened or read. Hashes are taken over the exact bytes, so the name must already be in
// the lower-case form the archives store.
FindStatus findInPacks(Engine& engine, std::string_view name, FileLocation& location);

// Reads a found entry as loadFoundFile does; every failure is left in `failure`.
LoadStatus loadPackEntry(Engine& engine, FileLocation& location, std::string_view name,
                         FileFailure& failure);

}  // namespace quillo
