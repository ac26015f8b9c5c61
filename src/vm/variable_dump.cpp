/*
 * Turns every typed user variable into one JSON document. variablesJson walks the table from
 * firstUserVariable and writes each record's number, type name, dimension sizes and elements.
 * appendFloat formats floats and appendJsonString escapes texts after they are converted to UTF-8.
 */
#include "vm/variable_dump.h"

#include <cmath>
#include <cstdio>

#include "common/sjis.h"
#include "core/engine.h"

namespace quillo {

namespace {

void appendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void appendFloat(std::string& out, double value) {
  // JSON has no infinities or NaN; null keeps the document readable.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[32];
  // %.17g gives enough significant digits for the double to read back exactly; 0.1 prints as
  // 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  out += text;
}

// Any type other than integerValue or floatValue is named "str".
const char* typeName(uint8_t type) {
  switch (type) {
    case integerValue:
      return "int";
    case floatValue:
      return "float";
    default:
      return "str";
  }
}

}  // namespace

std::string variablesJson(const Engine& engine) {
  const auto& table = engine.vm.variables.table;
  std::string out = "{\"variables\":[";
  bool first = true;
  for (size_t number = firstUserVariable; number < table.size(); ++number) {
    const Variable& variable = table[number];
    // Skips records whose type is outside integerValue..stringValue, such as those still noValue.
    if (variable.type < integerValue || variable.type > stringValue) continue;
    if (!first) out.push_back(',');
    first = false;
    out += "{\"number\":" + std::to_string(number) + ",\"type\":\"" + typeName(variable.type) +
           "\",\"dims\":[";
    // A variable with dimensionCount 0 writes "dims":[].
    for (int d = 0; d < variable.dimensionCount; ++d) {
      if (d) out.push_back(',');
      out += std::to_string(variable.dimensionSize[d]);
    }
    out += "],\"values\":[";
    // The element count is the size of the vector of the variable's own type, not elementCount.
    const size_t count = variable.type == integerValue ? variable.integers.size()
                         : variable.type == floatValue ? variable.floats.size()
                                                       : variable.strings.size();
    for (size_t e = 0; e < count; ++e) {
      if (e) out.push_back(',');
      if (variable.type == integerValue) {
        out += std::to_string(variable.integers[e]);
      } else if (variable.type == floatValue) {
        appendFloat(out, variable.floats[e]);
      } else {
        appendJsonString(out, sjisToUtf8(variable.strings[e]));
      }
    }
    out += "]}";
  }
  out += "]}\n";
  return out;
}

}  // namespace quillo
