// The per-user folder for lock files and other rendezvous files between instances.
#pragma once

#include <filesystem>
#include <string>

namespace quillo::host {

// $XDG_RUNTIME_DIR when it names a directory, else /tmp/quillo-<uid> made private
// to us; empty when neither can be used safely.
std::filesystem::path runtimeFolder();

// Creates folder with mode 0700 when missing. Returns it when it is (now) a real
// directory owned by us with mode 0700; empty otherwise, since a folder in a shared
// place that someone else owns or can write into must not be trusted.
std::filesystem::path ensurePrivateFolder(const std::filesystem::path& folder);

// A file name safe on any file system for an arbitrary byte string (a Shift-JIS
// window class or mutex name may hold ':', '\\', '/' or double-byte characters):
// "quillo-" + the bytes [A-Za-z0-9._-] as they are, every other byte as %XX. Longer
// results keep a prefix and end in '~' and the FNV-1a 64 hash of the whole name, so
// they stay within 200 bytes and distinct.
std::string lockFileName(const std::string& name);

}  // namespace quillo::host
