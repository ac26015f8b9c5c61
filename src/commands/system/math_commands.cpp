#include "commands/system/math_commands.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "scriptdata/command_args.h"
#include "vm/variables.h"

namespace quillo {

namespace {

enum : uint8_t { integerArithmetic = 1, floatArithmetic = 2 };

// The operands of the math command are raw expressions: each function decides
// in which arithmetic it evaluates them. A missing operand is 0.
struct Operand {
  Engine& engine;
  const FetchedArgument* argument;

  // In the arithmetic the compiler chose for the expression.
  double byType() const {
    return argument ? evaluateFloatOfType(engine, static_cast<uint8_t>(argument->valueType),
                                          argument->code)
                    : 0.0;
  }
  // In float arithmetic whatever the expression's type: 3/2 is 1.5.
  double inFloats() const { return argument ? evaluateFloat(engine, argument->code) : 0.0; }
  int64_t integerByType() const {
    return argument ? evaluateIntegerOfType(engine, static_cast<uint8_t>(argument->valueType),
                                            argument->code)
                    : 0;
  }
  uint8_t type() const { return argument ? static_cast<uint8_t>(argument->valueType) : 0; }
};

// low + (r mod (high - low + 1)) over the whole 64-bit range: the span is
// computed without overflow, and a span of all 2^64 values takes r as it is.
int64_t randomBetween(std::mt19937& random, int64_t a, int64_t b) {
  const int64_t low = std::min(a, b);
  const int64_t high = std::max(a, b);
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
  const uint64_t r = random();
  const uint64_t offset = span == 0 ? r : r % span;
  return static_cast<int64_t>(static_cast<uint64_t>(low) + offset);
}

}  // namespace

// mathFunction result, x, [y], [text], one selector: the first given selector
// in the order below runs.
int mathFunctionCommand(Engine& engine) {
  if (fetchArguments(engine, slot::mathFunction) != 0) return -1;
  namespace math = arg::mathFunction;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(math::result);
  if (!result) return 0;
  static constexpr uint8_t order[] = {
      math::sine,        math::cosine,         math::tangent,          math::arcSine,
      math::arcCosine,   math::hyperbolicSine, math::hyperbolicCosine, math::hyperbolicTangent,
      math::arcTangent,  math::arcTangent2,    math::squareRoot,       math::absolute,
      math::exponential, math::logarithm,      math::logarithm10,      math::power,
      math::random,      math::crc32};
  int chosen = -1;
  for (const uint8_t selector : order) {
    if (args.given(selector)) {
      chosen = selector;
      break;
    }
  }
  if (chosen < 0) return 0;

  const Operand x{engine, args.find(math::x)};
  const Operand y{engine, args.find(math::y)};
  const auto variable = static_cast<uint32_t>(result->refVariable);
  const int64_t element = result->refElement;
  auto answer = [&](double value) { writeFloat(engine, variable, element, value); };
  auto answerInteger = [&](int64_t value) { writeNumber(engine, variable, element, value); };

  switch (chosen) {
    case math::sine:
      answer(std::sin(x.inFloats()));
      break;
    case math::cosine:
      answer(std::cos(x.inFloats()));
      break;
    case math::tangent:
      answer(std::tan(x.byType()));
      break;
    case math::arcSine:
      answer(std::asin(x.byType()));
      break;
    case math::arcCosine:
      answer(std::acos(x.byType()));
      break;
    case math::hyperbolicSine:
      answer(std::sinh(x.byType()));
      break;
    case math::hyperbolicCosine:
      answer(std::cosh(x.byType()));
      break;
    case math::hyperbolicTangent:
      answer(std::tanh(x.byType()));
      break;
    case math::arcTangent:
      answer(std::atan(x.byType()));
      break;
    case math::arcTangent2:
      answer(std::atan2(x.byType(), y.byType()));
      break;
    case math::squareRoot:
      answer(std::sqrt(x.byType()));
      break;
    case math::absolute:
      if (x.type() == integerArithmetic) {
        const int64_t value = evaluateInteger(engine, x.argument->code);
        // The magnitude of the most negative number wraps to itself.
        const uint64_t bits = static_cast<uint64_t>(value);
        answerInteger(static_cast<int64_t>(value < 0 ? 0 - bits : bits));
      } else if (x.type() == floatArithmetic) {
        answer(std::fabs(evaluateFloat(engine, x.argument->code)));
      }
      break;
    case math::exponential:
      answer(std::exp(x.byType()));
      break;
    case math::logarithm:
      answer(std::log(x.byType()));
      break;
    case math::logarithm10:
      answer(std::log10(x.byType()));
      break;
    case math::power:
      answer(std::pow(x.byType(), y.byType()));
      break;
    case math::random:
      answerInteger(randomBetween(engine.vm.random, x.integerByType(), y.integerByType()));
      break;
    case math::crc32: {
      const std::string_view text = args.text(math::text);
      const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                                static_cast<uInt>(text.size()));
      answerInteger(static_cast<int64_t>(static_cast<uint32_t>(crc)));
      break;
    }
    default:
      break;
  }
  return engine.loop.quitFlag ? -1 : 0;
}

// scaledPlacement integers, floats: a position and size from the values in the
// two arrays, stored into elements 31-34 (X, Y, W, H) of the float array.
int scaledPlacementCommand(Engine& engine) {
  if (fetchArguments(engine, slot::scaledPlacement) != 0) return -1;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* integers = args.find(arg::scaledPlacement::integers);
  const FetchedArgument* floats = args.find(arg::scaledPlacement::floats);
  if (!integers || !floats) return 0;
  const auto integerArray = static_cast<uint32_t>(integers->refVariable);
  const auto floatArray = static_cast<uint32_t>(floats->refVariable);
  // Elements beyond an array read as 0.
  auto I = [&](int64_t k) { return readInteger(engine, integerArray, k); };
  auto F = [&](int64_t k) { return readFloat(engine, floatArray, k); };

  const double cx = F(20) / 100;
  const double cy = F(21) / 100;
  double x = 0, y = 0, width = 0, height = 0;
  if (I(7) != 0) {
    x = F(13) - F(18) * F(16) / 100;
    y = F(14) - F(19) * F(17) / 100;
    width = F(16);
    height = F(17);
  } else {
    const double s = F(5) + F(30);
    const double p = std::pow(2.0, (F(27) - F(8) + s) / 100);
    double q = std::pow(2.0, (F(27) - F(15) + s) / 100);
    x = I(5) * 0.5 + F(11) * cx + p * (F(6) - F(9) - cx * (F(3) + F(28)));
    y = I(6) * 0.5 + F(12) * cy + p * (F(7) - F(10) - cy * (F(4) + F(29)));
    if (I(1) != I(2)) {
      x += p * F(9);
      y += p * F(10);
      if (I(4) == 0) {
        x += q * (F(13) * cx - F(18));
        y += q * (F(14) * cy - F(19));
      } else {
        q = std::pow(2.0, (F(27) - F(24) + s) / 100);
        x += q * (cx * (F(13) + F(22)) - F(18) - F(25));
        y += q * (cy * (F(14) + F(23)) - F(19) - F(26));
      }
    }
    x += q * F(18) * (100 - F(16)) / 100;
    y += q * F(19) * (100 - F(17)) / 100;
    width = q * F(16);
    height = q * F(17);
  }
  // An element the array lacks is skipped; an integer array takes the values
  // truncated, a string array is refused (101140).
  const double placed[] = {x, y, width, height};
  for (int i = 0; i < 4; ++i) {
    writeFloat(engine, floatArray, 31 + i, placed[i]);
    if (engine.loop.quitFlag) return -1;
  }
  return 0;
}

}  // namespace quillo
