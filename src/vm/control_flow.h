// Control-flow commands: jumps and calls to labels (possibly in another script),
// returns, branch blocks and loops, the label test and the end of the program.
// The compiler stores the positions of every block's parts in the argument
// records of its opening commands, so these handlers only move the task's
// position and keep its branch, loop and call stacks.
#pragma once

namespace quillo {

struct Engine;

int jumpCommand(Engine& engine);
int callCommand(Engine& engine);
int returnCommand(Engine& engine);
int ifCommand(Engine& engine);
int elseIfCommand(Engine& engine);
int skipBranchCommand(Engine& engine);
int endIfCommand(Engine& engine);
int exitBranchCommand(Engine& engine);
int restartBranchCommand(Engine& engine);
int loopCommand(Engine& engine);
int endLoopCommand(Engine& engine);
int exitLoopCommand(Engine& engine);
int nextLoopCommand(Engine& engine);
int labelExistsCommand(Engine& engine);
int endCommand(Engine& engine);

}  // namespace quillo
