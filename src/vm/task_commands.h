// Task commands: create, re-target and end tasks, ask about a task's state,
// and read facts from the script list.
#pragma once

namespace quillo {

struct Engine;

int taskCommand(Engine& engine);
int endTaskCommand(Engine& engine);
int taskInformationCommand(Engine& engine);
int scriptInformationCommand(Engine& engine);

}  // namespace quillo
