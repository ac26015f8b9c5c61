// The clipboard commands, the comma-separated field file command and the
// frame-rate command.
#pragma once

namespace quillo {

struct Engine;

int copyToClipboardCommand(Engine& engine);
int pasteFromClipboardCommand(Engine& engine);
int fieldFileCommand(Engine& engine);
int frameRateCommand(Engine& engine);

}  // namespace quillo
