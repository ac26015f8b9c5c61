// When the desktop session ends it sends SIGTERM (a closed terminal sends SIGHUP,
// Ctrl-C SIGINT). The system, not the player, is asking, so the run ends as if the
// game had quit: through the engine's normal shutdown, without the close question,
// with exit code 0. The handlers only raise a flag that the engine polls.
#pragma once

namespace quillo::host {

// Catches SIGTERM, SIGHUP and SIGINT. Each is caught once: a second signal of the
// same kind (a second Ctrl-C on a run that hangs) ends the process the usual way.
// A signal the program started with ignored (nohup) stays ignored.
void catchTerminationSignals();

// True once one of those signals has arrived.
bool terminationRequested();

}  // namespace quillo::host
