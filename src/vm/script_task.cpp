/*
 * Supplies the deleter that destroys a ScriptTask through its full type.
 */
#include "vm/script_task.h"

#include "objects/object_tree.h"

namespace quillo {

void ScriptTaskDelete::operator()(ScriptTask* task) const { delete task; }

}  // namespace quillo
