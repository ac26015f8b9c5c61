// The dispatcher: each pass runs every enabled task of the task tree once, its
// commands one after another until one of them yields.
#pragma once

namespace quillo {

struct Engine;
struct ObjectNode;

// Runs the tasks under `group`, highest order key first (the latest inserted
// first among equal keys).
void runTaskGroup(Engine& engine, ObjectNode& group);

// Points the "SYSTEM" task at the label "SYSTEM_START"; 0 on success.
int startSystemTask(Engine& engine);

}  // namespace quillo
