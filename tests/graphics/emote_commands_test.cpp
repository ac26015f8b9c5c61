// E-mote models on a platform without the E-mote runtime: a model file loads
// as an empty 2 × 2 layer, and the two E-mote commands look up their layer and
// then do nothing, so a game written for models runs on without them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/png_encode.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "graphics/layer.h"
#include "objects/object_tree.h"
#include "support/layer_scene.h"
#include "support/script_run.h"

namespace quillo {
namespace {

using test::ScriptRun;

void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

const Layer* layerAt(ScriptRun& run, std::string_view path) {
  const ObjectNode* node = findNode(run.engine, run.engine.objects.layers, path, findPlain);
  return node ? node->layer : nullptr;
}

void expectEmptyModelLayer(ScriptRun& run, std::string_view path) {
  SCOPED_TRACE(path);
  const Layer* layer = layerAt(run, path);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->width, 2);
  EXPECT_EQ(layer->height, 2);
  EXPECT_EQ(layer->hasAlpha, 1);
  ASSERT_EQ(layer->pixels.width, 2);
  ASSERT_EQ(layer->pixels.height, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(layer->pixels.pixel(x, y), 0x00808080u) << x << "," << y;
  }
}

// A game that drives its models with every argument of both commands: it
// loads, the commands do nothing, and the run goes on to its end.
TEST(EmoteModels, AModelLoadsAsAnEmptyLayerAndTheCommandsLetTheGameGoOn) {
  ScriptRun run;
  // Not a model at all: nothing of the file is read.
  writeBytes(run.game.path() / "model.psb",
             {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'});
  writeBytes(run.game.path() / "empty.psb", {});
  const std::vector<uint32_t> opaque(3 * 3, 0xFF336699);
  writeBytes(run.game.path() / "opaque.png", encodePng(opaque.data(), 3, 3, 3, false));
  ASSERT_RUNS(run, R"(
var int answers[6] = -7
var string variables = "untouched"
var string names[2]
var float values[2]
*SYSTEM_START
names[0] = "a"
values[0] = 1.5
layer name="model", file="model.psb", order=1
layer name="face", number=3, file="empty", order=2
layer name="shown", file="opaque.png", order=3
layer name="shown", file="model.psb"
emote layer="model", run=0, bridgeSwitch=1, factorA=128, factorB=300, factorC=-5, action=1, actionValue1=2, actionValue5=9, bridgeAction=1
emote layer="model", timeline="idle", startTimeline=2, transitionTime=500, blendWeight=50
emote layer="model", timeline="idle", stopTimeline=2, transitionTime=100
emote layer="face", number=3, variableNames=&names, variableValues=&values, pairCount=2, variableText="a￡1500￡b￡-250￡"
emote run=1, factorA=256
emoteInformation layer="model", result=answers[0], playerQuestion=1
emoteInformation layer="model", timeline="idle", result=answers[1], timelinePlaying=1
emoteInformation layer="model", result=answers[2], timelineQuestion=1
emoteInformation layer="face", number=3, result=answers[3], timelinePlaying=1, timelineQuestion=1
emoteInformation result=answers[4], timelinePlaying=1
emoteInformation layer="model", result=variables, variableText=1
emote layer="nobody", run=0
emoteInformation layer="nobody", result=answers[5], timelineQuestion=1
scriptInformation result=inUse, emoteInUse=1
reached = 1
quit
)",
              "global int reached\nglobal int inUse = -1\n");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("reached"), 1);
  EXPECT_EQ(run.integer("inUse"), 0);
  expectEmptyModelLayer(run, "W0/model");
  expectEmptyModelLayer(run, "W0/face.3");
  // A picture the model replaces goes, and its memory with it.
  expectEmptyModelLayer(run, "W0/shown");
  EXPECT_EQ(run.engine.mediaMemory.used(), test::pixelBytesInTree(run.engine));
  // No question is answered, not even the one that needs no model (a
  // timeline question without a timeline).
  for (int i = 0; i < 6; ++i) EXPECT_EQ(run.integer("answers", i), -7) << "answer " << i;
  EXPECT_EQ(run.text("variables"), "untouched");
}

// The commands look their layer up as the layer commands do: a malformed path
// (only a bare name may hold spaces) or a missing group on the way stops the
// game with its error, and argument checks still apply.
TEST(EmoteModels, TheCommandsReportWhatTheirLayerLookupAndArgumentsRefuse) {
  struct Case {
    const char* line;
    int error;
  };
  const Case cases[] = {
      {R"(emote layer="/no body", run=0)", error::spaceInPath},
      {R"(emoteInformation layer="/no body", result=answer, playerQuestion=1)", error::spaceInPath},
      {R"(emote layer="nowhere/model", run=0)", error::missingGroup},
      {R"(emoteInformation layer="nowhere/model", result=answer, timelineQuestion=1)",
       error::missingGroup},
      {R"(emote layer="model", transitionTime=-1)", error::argumentBelowMinimum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptRun run;
    writeBytes(run.game.path() / "model.psb", {1, 2, 3});
    ASSERT_RUNS(run, std::string(R"(
*SYSTEM_START
layer name="model", file="model.psb", order=1
)") + c.line + R"(
reached = 1
quit
)",
                "global int reached\nglobal int answer = -7\n");
    EXPECT_EQ(run.errors(), std::vector<int>{c.error});
    EXPECT_EQ(run.integer("reached"), 0);
    EXPECT_EQ(run.integer("answer"), -7);
  }
}

}  // namespace
}  // namespace quillo
