// Commands that change variables directly: assignment, the three array
// declarations, the variable operation (string, conversion and vector
// operations) and variable information.
#pragma once

namespace quillo {

struct Engine;

int assignCommand(Engine& engine);
int integerArrayCommand(Engine& engine);
int floatArrayCommand(Engine& engine);
int stringArrayCommand(Engine& engine);
int variableOperationCommand(Engine& engine);
int variableInformationCommand(Engine& engine);

}  // namespace quillo
