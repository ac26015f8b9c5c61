// The engine's error numbers, named once in common/errors.def.
#pragma once

#include "common/error_numbers.h"
