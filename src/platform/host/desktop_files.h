// The program the desktop opens a file with, read from the freedesktop.org
// files every Linux desktop keeps: no program is started, no service asked.
//
//  1. The file's MIME type from its name: the `globs2` files of the shared MIME
//     database ($XDG_DATA_HOME/mime/globs2, then each $XDG_DATA_DIRS/mime/globs2),
//     lines "weight:type:pattern[:flags]". Patterns "*.ext" and plain names are
//     matched ignoring ASCII case (unless the flags hold "cs"); the highest weight
//     wins, then the longer pattern, then the earlier line. Other glob forms are
//     skipped.
//  2. The desktop entry for the type: the [Default Applications] lines
//     "type=app.desktop;other.desktop;" of the mimeapps.list files in
//     $XDG_CONFIG_HOME, each $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and
//     each $XDG_DATA_DIRS/applications, in that order; failing those, the
//     [MIME Cache] of the applications folders' mimeinfo.cache. The first entry
//     listed whose file lies in one of the applications folders counts.
//  3. The first word of that entry's Exec line (in [Desktop Entry]; double
//     quotes taken off), found through $PATH when it is a bare name.
//
// Each file is read up to its first megabyte; a file that cannot be read counts
// as empty.
#pragma once

#include <filesystem>
#include <vector>

namespace quillo::host {

struct DesktopFolders {
  std::filesystem::path configHome;
  std::vector<std::filesystem::path> configDirs;
  std::filesystem::path dataHome;
  std::vector<std::filesystem::path> dataDirs;
  std::vector<std::filesystem::path> searchPath;  // $PATH's absolute folders
};

// The folder lists from $XDG_CONFIG_DIRS (default /etc/xdg), $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share) and $PATH; relative entries are
// dropped, as the base directory rules ask.
DesktopFolders desktopFoldersFromEnvironment(const std::filesystem::path& configHome,
                                             const std::filesystem::path& dataHome);

// The absolute path of the program for `file` (only its name is looked at);
// empty when there is none or it cannot be told.
std::filesystem::path associatedProgram(const std::filesystem::path& file,
                                        const DesktopFolders& folders);

}  // namespace quillo::host
