#include "commands/files/file_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/files/file_query_commands.h"
#include "commands/graphics/layer_lookup.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/errors.h"
#include "core/frame_loop.h"
#include "image/image_encode.h"
#include "platform/host/confined_paths.h"
#include "scriptdata/command_args.h"
#include "storage/file_lookup.h"
#include "vm/arguments.h"
#include "vm/command_helpers.h"

namespace quillo {

namespace a = arg::file;

namespace {

enum class ImageFormat : uint8_t { bmp = 1, png = 2, jpeg = 3 };

// What a script names, in the engine's form: ASCII letters lower-cased (a
// Shift-JIS character's trail byte untouched) and '/' turned into '\'.
std::string scriptPath(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (isLeadByte(byte) && i + 1 < out.size()) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      out[i] = static_cast<char>(byte + ('a' - 'A'));
    } else if (byte == '/') {
      out[i] = '\\';
    }
  }
  return out;
}

bool endsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Refusals are silent for the player; a development run (one that compiled
// its sources at start) says why.
void explain(Engine& engine, std::string_view what, const ConfinedResult& result) {
  if (result.ok || engine.files.compilerOutput.empty()) return;
  engine.platform.diagnostic("file: " + std::string(what) + ": " + result.why);
}

ImageFormat chosenFormat(const Arguments& args) {
  ImageFormat format = ImageFormat::png;
  if (const FetchedArgument* bmp = args.find(a::asBmp)) {
    format = bmp->value == 1 ? ImageFormat::bmp : ImageFormat::png;
  }
  if (const FetchedArgument* png = args.find(a::asPng); png && png->value == 1) {
    format = ImageFormat::png;
  }
  if (const FetchedArgument* jpeg = args.find(a::asJpeg); jpeg && jpeg->value == 1) {
    format = ImageFormat::jpeg;
  }
  return format;
}

std::vector<uint8_t> encodeLayer(Layer& layer, ImageFormat format, const Arguments& args) {
  PixelBuffer& pixels = layer.pixels;
  if (pixels.empty()) return {};
  const auto* data = reinterpret_cast<const uint32_t*>(pixels.bytes.data());
  const int width = pixels.width;
  const int height = pixels.height;
  switch (format) {
    case ImageFormat::bmp:
      return encodeBmp(data, width, height, width);
    case ImageFormat::jpeg: {
      const int64_t quality = std::clamp<int64_t>(args.value(a::quality, 90), 1, 100);
      return encodeJpeg(data, width, height, width, static_cast<int>(quality));
    }
    case ImageFormat::png:
      break;
  }
  // A picture without alpha is written opaque, and the layer becomes so too.
  if (layer.hasAlpha == 0) {
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = pixels.row(y);
      for (int32_t x = 0; x < width; ++x) row[x * 4 + 3] = 0xFF;
    }
  }
  const int64_t level = std::clamp<int64_t>(args.value(a::quality, 5), 0, 9);
  return encodePngFile(data, width, height, width, static_cast<int>(level));
}

// Writes the named layer's picture to `path` (its extension added when
// missing). -1 when the run must stop or the command fails.
int writeLayerImage(Engine& engine, const Arguments& args, std::string path) {
  const NamedLayer named =
      findNamedLayer(engine, args.text(a::layerName), args.find(a::layerNumber));
  if (named.failed) return -1;
  if (!named.node || !named.node->layer || named.isSet) {
    reportError(engine, error::layerNotFound, 1, {commandName(engine, slot::file), named.path});
    return -1;
  }
  const ImageFormat format = chosenFormat(args);
  static constexpr std::string_view extensions[] = {{}, ".bmp", ".png", ".jpg"};
  const std::string_view extension = extensions[static_cast<int>(format)];
  if (!endsWith(path, extension)) path += extension;

  const std::vector<uint8_t> bytes = encodeLayer(*named.node->layer, format, args);
  const ConfinedResult written =
      bytes.empty()
          ? ConfinedResult{false, "the picture could not be encoded"}
          : replaceFileConfined(scriptFileRoots(engine), hostPathOfScriptPath(path), bytes);
  if (!written.ok) {
    explain(engine, path, written);
    showMessage(engine, "", "File Create Error.");
    return -1;
  }
  return 0;
}

// Splits a parameter text into words: blanks separate them, double quotes
// group (a quote inside is written \"). No shell ever sees them.
std::vector<std::string> parameterWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      word.push_back('"');
      inWord = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool hasScheme(std::string_view path) {
  const size_t colon = path.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;  // "c:" is a drive
  return std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return (c >= 'a' && c <= 'z') || c == '+' || c == '-'; });
}

// Where `open` and `run` point: a location with a scheme as it stands, a
// file name below the game folder.
std::string hostTarget(Engine& engine, std::string_view path) {
  if (hasScheme(path)) return sjisToUtf8(path);
  const std::filesystem::path host(hostPathOfScriptPath(path));
  return (host.is_absolute() ? host : engine.startup.hostGameFolder / host).string();
}

bool isProgram(const std::string& target) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(target, ignored) &&
         (std::filesystem::status(target, ignored).permissions() &
          std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
}

// Opens the location with the desktop's handler, or starts the program, once
// the player agreed; with `wait` the command waits for what it started.
void openOrRun(Engine& engine, std::string_view path, std::string_view parameters, bool wait) {
  if (path.empty()) return;
  const std::string target = hostTarget(engine, path);
  std::vector<std::string> words = parameterWords(sjisToUtf8(parameters));
  const bool program = isProgram(target);

  std::string question;
  if (program) {
    question =
        "ゲームが次のプログラムを起動しようとしています。起動しますか？\n"
        "The game wants to start this program. Start it?\n\n" +
        target;
    for (const std::string& word : words) question += "\n  " + word;
  } else {
    question =
        "ゲームが次の場所を開こうとしています。開きますか？\n"
        "The game wants to open this. Open it?\n\n" +
        target;
  }
  if (!engine.platform.askPermission("確認 / Confirm", question)) return;

  std::filesystem::path executable = target;
  if (!program) {
    // The desktop's handler opens documents and locations; it takes one.
    executable = "xdg-open";
    words = {target};
  }
  if (!wait) {
    engine.platform.spawnProcess(executable, words);
    return;
  }
  std::unique_ptr<ChildProcess> child = engine.platform.startProcess(executable, words, {});
  // The frames wait with it; only the end of the run from outside ends the wait.
  while (child && !child->waitForEnd(100)) {
    if (runMustEnd(engine)) break;
  }
}

}  // namespace

// file [path], [target], [folder], [makeFolder], [copy], [delete], [open], [run],
// [parameters], [quality], [layerName], [layerNumber], [asBmp], [asPng], [asJpeg],
// [cacheImage], [cacheSound]
int fileCommand(Engine& engine) {
  if (fetchArguments(engine, slot::file) != 0) return -1;
  const Arguments& args = engine.vm.args;
  const std::string path = scriptPath(args.text(a::path));
  const std::string target = scriptPath(args.text(a::target));
  std::string folder = scriptPath(args.text(a::folder));
  if (args.given(a::folder) && !endsWith(folder, "\\")) folder += '\\';

  auto preload = [&](int argument, MediaKind kind) {
    const FetchedArgument* group = args.find(argument);
    if (group && group->value >= 1 && group->value <= cacheGroupCount) {
      cacheAddFile(engine, static_cast<int>(group->value - 1), path, kind);
    }
  };
  preload(a::cacheImage, MediaKind::image);
  preload(a::cacheSound, MediaKind::sound);
  if (engine.loop.quitFlag) return -1;

  if (args.given(a::layerName) && writeLayerImage(engine, args, path) != 0) return -1;

  const ConfinedRoots roots = scriptFileRoots(engine);
  if (args.given(a::makeFolder)) {
    explain(engine, folder, makeFolders(roots, hostPathOfScriptPath(folder)));
  }
  if (args.given(a::copy)) {
    explain(engine, path,
            copyFileConfined(roots, hostPathOfScriptPath(path), hostPathOfScriptPath(target)));
  }
  if (args.given(a::delete_)) {
    if (args.given(a::path)) {
      explain(engine, path, deleteFileConfined(roots, hostPathOfScriptPath(path)));
    }
    if (args.given(a::folder)) {
      explain(engine, folder, removeEmptyFolderConfined(roots, hostPathOfScriptPath(folder)));
    }
  }
  const std::string_view parameters = args.text(a::parameters);
  if (args.given(a::open)) {
    openOrRun(engine, path, parameters, false);
  } else if (args.given(a::run)) {
    openOrRun(engine, path, parameters, true);
  }
  return engine.loop.quitFlag ? -1 : 0;
}

}  // namespace quillo
