// The text style command (27) and the text query command (28): the font slots'
// styles, the installed fonts, and the size of a character.
#pragma once

namespace quillo {

struct Engine;

int textStyleCommand(Engine& engine);
int textInformationCommand(Engine& engine);

}  // namespace quillo
