// Starting a desktop helper (the file manager's opener) from inside a host's process, so that
// nothing is left for the host to reap: the helper belongs to the system, not to the host.
#pragma once

#include <juce_core/juce_core.h>

namespace gv_launch {

// Runs args[0] (looked up on PATH) with the rest as its arguments, exactly as given (no shell
// sees them), its output and errors going to /dev/null. A short-lived intermediate process
// starts it and ends at once, and is collected before this returns; the helper is then no
// child of this process, so it never lingers as a zombie whether or not anyone waits for it,
// and no signal handler is needed. False when the helper could not be started (no such
// program, no process to be had) or when its start could not be confirmed. Linux only.
bool startDetached(const juce::StringArray& args);

}  // namespace gv_launch
