// What the program's window is told when it is minimised, maximised or
// restored, as the system's CBT hook reports it on the window thread: one
// line {"min_max": N} each, N the show command (SW_MINIMIZE, SW_RESTORE, ...).
// Wine keeps a minimised window active whichever command minimised it, so
// the command is what tells a minimise that gives up the keys from one that
// keeps them.
#pragma once

namespace standin {

// Starts recording on the calling thread, the window thread (once).
void record_min_max();

}  // namespace standin
