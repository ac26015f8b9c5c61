/*
 * Supplies the notices of the linked libraries as one constant text; the returned pointer refers
 * to a string literal with static storage, so callers may keep it for the whole run and must not
 * free it.
 */
#include "core/license_notices.h"

namespace quillo {

// Adjacent literals join at compile time into one null-terminated string, in which a blank line
// separates sections and a bracketed library name heads each one.
const char* licenseNotices() {
  // Keep one section per library that the engine binary links.
  return "This program uses the following open-source libraries.\n"
         "\n"
         "[SDL2]\n"
         "Simple DirectMedia Layer, Copyright (C) 1997-2023 Sam Lantinga.\n"
         "Used under the zlib license.\n"
         "\n"
         "[libpng]\n"
         "Copyright (c) 1995-2023 The PNG Reference Library Authors.\n"
         "This software is provided \"as is\", without warranty of any kind.\n"
         "Used under the PNG Reference Library License version 2.\n"
         "\n"
         "[zlib]\n"
         "(C) 1995-2022 Jean-loup Gailly and Mark Adler.\n"
         "This software is provided 'as-is', without any express or implied warranty.\n";
}

}  // namespace quillo
