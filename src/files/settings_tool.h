// The settings tool, `quillo --settings GAMEDIR [NAME=VALUE...]`: shows or
// changes a game's engine settings and save folder, the two settings files
// beside it. The names and values are listed in docs/settings.md.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace quillo {

// Without assignments, prints every setting in effect as name=value, one a line
// in a fixed order, to `out`. With assignments, checks them all, then writes the
// files they touch; a setting not named keeps the value in effect. Returns the
// exit code: 0, 1 when the folder is missing or a file cannot be written, 2 for
// an unknown name or value (nothing written). Messages go to `err`.
int runSettingsTool(const std::filesystem::path& gameFolder,
                    std::span<const std::string> assignments, std::FILE* out, std::FILE* err);

}  // namespace quillo
