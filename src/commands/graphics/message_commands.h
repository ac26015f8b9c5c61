// The commands that feed and query the message text display: story text (97),
// value text (101), the block end (70), the message settings (87) and the
// message query (88).
#pragma once

namespace quillo {

struct Engine;

int textCommand(Engine& engine);
int valueTextCommand(Engine& engine);
int endMessageCommand(Engine& engine);
int messageSettingsCommand(Engine& engine);
int messageInformationCommand(Engine& engine);

}  // namespace quillo
