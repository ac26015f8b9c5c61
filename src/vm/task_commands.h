// Task commands: create, re-target and end tasks, ask about a task's state,
// and read facts from the script list.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo {

struct Engine;
struct ObjectNode;

// createNode in the task tree with a fresh ScriptTask payload.
ObjectNode* createTaskNode(Engine& engine, std::string_view absolutePath, bool isGroup,
                           int64_t key);

int taskCommand(Engine& engine);
int endTaskCommand(Engine& engine);
int taskInformationCommand(Engine& engine);
int scriptInformationCommand(Engine& engine);

}  // namespace quillo
