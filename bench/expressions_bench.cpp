// Evaluations per second of typical argument expressions, and the cost of one
// record through the dispatch loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "vm/expressions.h"
#include "vm/variables.h"

namespace {

using quillo::Opcode;

// All five numbers lie below the highestVariable of 1009 set in BenchEngine.
constexpr uint16_t varA = 1000;      // integer 7
constexpr uint16_t varB = 1001;      // integer 2
constexpr uint16_t varRatio = 1002;  // float 2.5
constexpr uint16_t varText = 1003;   // string "defghi"
constexpr uint16_t varGrid = 1004;   // integer 5 x 6

// Builds postfix expression code record by record: an opcode, a 16-bit payload size (low byte
// first), then the payload. records counts the records for the time/record counter.
class Code {
 public:
  Code& op(Opcode opcode) { return record(opcode, {}); }
  // The value is stored as one byte, so −1 becomes 0xFF.
  Code& i8(int8_t value) { return record(Opcode::int8, {static_cast<uint8_t>(value)}); }
  // The double's raw bytes, in host byte order.
  Code& f64(double value) {
    std::vector<uint8_t> payload(sizeof value);
    std::memcpy(payload.data(), &value, sizeof value);
    return record(Opcode::float64, payload);
  }
  // The quotes are part of the payload, so "abc" gives a 5-byte payload.
  Code& text(std::string_view body) {
    const std::string quoted = '"' + std::string(body) + '"';
    return record(Opcode::text, {quoted.begin(), quoted.end()});
  }
  Code& variable(Opcode opcode, uint16_t number) {
    // '$' followed by the number, low byte first. For example, 1003 = 0x3EB gives EB 03.
    return record(opcode, {'$', static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)});
  }
  Code& record(Opcode opcode, const std::vector<uint8_t>& payload) {
    bytes.push_back(static_cast<uint8_t>(opcode));
    bytes.push_back(static_cast<uint8_t>(payload.size()));
    bytes.push_back(static_cast<uint8_t>(payload.size() >> 8));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    ++records;
    return *this;
  }
  std::vector<uint8_t> bytes;
  int64_t records = 0;
};

// Defined at namespace scope and used while the engine is built, so it is constructed before the
// function-local engine and destroyed after it.
std::ostringstream messageSink;

struct BenchEngine {
  quillo::HeadlessPlatform platform{messageSink};
  quillo::Engine engine{platform};

  BenchEngine() {
    engine.errors.dialogEnabled = 0;
    engine.data.format.highestVariable = 1009;
    quillo::createVariableTable(engine);
    // The grid is declared with sizes 5 and 6 and an initial value of 3.
    declare(varA, quillo::integerValue, {}, {.integer = 7});
    declare(varB, quillo::integerValue, {}, {.integer = 2});
    declare(varRatio, quillo::floatValue, {}, {.floating = 2.5});
    declare(varText, quillo::stringValue, {}, {.text = "defghi"});
    declare(varGrid, quillo::integerValue, {5, 6}, {.integer = 3});
  }
  void declare(uint16_t number, uint8_t type, std::initializer_list<uint32_t> sizes,
               const quillo::InitialValue& value) {
    quillo::declareVariable(engine, number, type, std::vector<uint32_t>(sizes), value);
  }
};

BenchEngine& benchEngine() {
  // Every benchmark shares this one engine and its variables.
  static BenchEngine bench;
  return bench;
}

void reportRates(benchmark::State& state, const Code& code) {
  const auto evaluations = static_cast<double>(state.iterations());
  state.counters["evaluations/s"] = benchmark::Counter(evaluations, benchmark::Counter::kIsRate);
  // Shown in seconds per record with an SI prefix (n = nanoseconds).
  state.counters["time/record"] =
      benchmark::Counter(evaluations * static_cast<double>(code.records),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One untimed evaluation runs first, and a failure is checked only after it. DoNotOptimize keeps
// each result from being discarded.
template <typename Evaluate>
void run(benchmark::State& state, const Code& code, Evaluate evaluate) {
  quillo::Engine& engine = benchEngine().engine;
  evaluate(engine, code);  // reserves the pool strings the code uses
  if (engine.vm.expressions.failed) state.SkipWithError("the expression failed");
  for (auto _ : state) benchmark::DoNotOptimize(evaluate(engine, code));
  reportRates(state, code);
}

int64_t integerResult(quillo::Engine& engine, const Code& code) {
  return quillo::evaluateInteger(engine, code.bytes);
}
double floatResult(quillo::Engine& engine, const Code& code) {
  return quillo::evaluateFloat(engine, code.bytes);
}
size_t stringResult(quillo::Engine& engine, const Code& code) {
  // One string is reused by every call. The size returned is what the timing loop keeps.
  static std::string out;
  return quillo::evaluateString(engine, code.bytes, out);
}

// a + b * 3 > 10
void IntegerVariables(benchmark::State& state) {
  // Postfix a b 3 * + 10 >: 7 + 2 × 3 = 13, which is above 10; seven records.
  const Code code = Code()
                        .variable(Opcode::readVariable, varA)
                        .variable(Opcode::readVariable, varB)
                        .i8(3)
                        .op(Opcode::multiply)
                        .op(Opcode::add)
                        .i8(10)
                        .op(Opcode::greater);
  run(state, code, integerResult);
}
BENCHMARK(IntegerVariables);

// ratio * 1.5 + a / 4
void FloatVariables(benchmark::State& state) {
  // Postfix: read ratio, push 1.5, multiply, read a, push 4, divide, add. Seven records.
  const Code code = Code()
                        .variable(Opcode::readVariable, varRatio)
                        .f64(1.5)
                        .op(Opcode::multiply)
                        .variable(Opcode::readVariable, varA)
                        .i8(4)
                        .op(Opcode::divide)
                        .op(Opcode::add);
  run(state, code, floatResult);
}
BENCHMARK(FloatVariables);

// grid[2][3]
void ArrayElement(benchmark::State& state) {
  // Index list opened on grid, indices 2 and 3, then closed: four records.
  const Code code =
      Code().variable(Opcode::openIndexList, varGrid).i8(2).i8(3).op(Opcode::closeIndexList);
  run(state, code, integerResult);
}
BENCHMARK(ArrayElement);

// "abc" + text
void StringConcatenation(benchmark::State& state) {
  // Three records joining "abc" with the variable's "defghi".
  const Code code = Code().text("abc").variable(Opcode::readVariable, varText).op(Opcode::add);
  run(state, code, stringResult);
}
BENCHMARK(StringConcatenation);

// A constant followed by N no-op records: the bare cost of dispatch.
void DispatchNoOperations(benchmark::State& state) {
  // N + 1 records, for example 65 for 64.
  Code code = Code().i8(1);
  for (int64_t i = 0; i < state.range(0); ++i) code.op(Opcode::nothing);
  run(state, code, integerResult);
}
BENCHMARK(DispatchNoOperations)->Arg(64)->Arg(1000);

// 1 + 1 + ... : N constant pushes and N additions.
void DispatchConstantAdds(benchmark::State& state) {
  Code code = Code().i8(1);
  // 2N + 1 records: 65 for 32 and 1001 for 500.
  for (int64_t i = 0; i < state.range(0); ++i) code.i8(1).op(Opcode::add);
  run(state, code, integerResult);
}
BENCHMARK(DispatchConstantAdds)->Arg(32)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
