// Starting a desktop helper (the file manager's opener) from inside a host's process, so that
// nothing is left for the host to reap and nothing of the host's goes with it.
#pragma once

#include <juce_core/juce_core.h>

namespace gv_launch {

// Runs args[0] (looked up on PATH) with the rest as its arguments, exactly as given (no shell
// sees them). The host's process is never forked: util-linux's `setsid --fork` is spawned
// (the spawn shares the host's memory until it runs, nothing is copied), starts the helper in
// a session of its own and ends at once; it is collected before this returns, so the helper is
// no child of this process and never lingers as a zombie, and no signal handler is needed.
// The helper gets standard input, output and error on /dev/null and no other descriptor of
// this process, an empty signal mask and the default action for every signal.
// False when the intermediate could not be started or did not end cleanly (a helper missing
// from PATH is not seen from here). Linux only.
bool startDetached(const juce::StringArray& args);

}  // namespace gv_launch
