// A plug-in lives in the host's process, and nothing linked with JUCE changes the process's
// locale. JUCE's X11 key handling switches the whole process to the environment's locale around
// each key it decodes (and back), and its user-language query does the same: any other thread
// of the host that reads or uses the locale meanwhile sees it change under it, and may read the
// locale name that the switch has just freed. The keys the editor takes (its menus' arrows,
// Return and Escape) are known by their key symbols, which need no locale.
//
// Every program that links JUCE is linked with --wrap=setlocale (cmake/Juce.cmake), so the calls
// from JUCE's objects and ours land here: a query answers as before, a change leaves the
// process's locale as it is and answers with its current name, as if it had been made.

#include <clocale>

extern "C" {

char* __real_setlocale(int category, const char* locale);

char* __wrap_setlocale(int category, const char* /*locale*/) {
    return __real_setlocale(category, nullptr);
}
}
