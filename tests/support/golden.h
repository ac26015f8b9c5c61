// Golden pictures: a test's picture compared bit for bit, all four bytes of every
// pixel, with a PNG kept in the source tree (tests/golden/NAME.png). See
// tests/golden/README.md for the workflow.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quillo::test {

// tests/golden in the source tree.
std::filesystem::path goldenFolder();

// Compares width x height BGRA pixels (pitch in pixels between rows) with
// FOLDER/NAME.png. On a mismatch, or when the golden is missing or unreadable,
// writes NAME.new.png (the picture) and NAME.diff.png beside it and fails with
// the number of differing pixels, the first one and the paths written. With
// QUILLO_UPDATE_GOLDEN=1 in the environment it rewrites the golden instead and
// passes. A passing comparison removes stale .new and .diff files.
::testing::AssertionResult matchesGolden(std::string_view name, const uint32_t* pixels, int width,
                                         int height, int pitch,
                                         const std::filesystem::path& folder = goldenFolder());
::testing::AssertionResult matchesGolden(std::string_view name, const Picture& picture,
                                         const std::filesystem::path& folder = goldenFolder());

// Reads a PNG as BGRA pixels; false with the reason in `error`.
bool readPng(const std::filesystem::path& file, Picture& picture, std::string& error);

}  // namespace quillo::test
