// Small rules of the preset menu and the user preset files: menu ids, the user folder on each
// platform, how file names compare and sort, and the names the save dialog suggests and
// writes. Pure functions, so both platforms' rules can be checked on either.
#pragma once

#include <juce_core/juce_core.h>

#include "PlainXml.h"

#include <algorithm>

namespace gv_presets {

// Menu item ids (0 is "dismissed without a choice").
constexpr int kMenuFactoryBase = 1;  // + factory row
constexpr int kMenuUserBase = 1000;  // + index in the listed user files
constexpr int kMenuSave = 9001;
constexpr int kMenuLoad = 9002;
constexpr int kMenuShowFolder = 9003;
constexpr int kMenuNoUserPresets = -1;  // the disabled "(no saved presets yet)"
// A sub-menu's own entry ("Drums", ..., "User"): 0, which JUCE never takes as a choice, so a
// click or Return there keeps the menu open.
constexpr int kMenuCategory = 0;

// At most this many user files are listed, so their ids stay below kMenuSave.
constexpr int kMaxUserFiles = kMenuSave - kMenuUserBase - 1;

// A preset file is read only when it is this small (ours are well under 1 KiB).
constexpr int kMaxPresetBytes = 8192;
// Deepest element nesting a preset file may have (ours have two levels).
constexpr int kMaxPresetDepth = gravlin::text::kMaxXmlDepth;

constexpr const char* kPresetExtension = ".gvpreset";
constexpr const char* kPresetWildcard = "*.gvpreset";

// File names compare without regard to case on macOS, with regard to it elsewhere.
#if JUCE_MAC
constexpr bool kNamesIgnoreCase = true;
#else
constexpr bool kNamesIgnoreCase = false;
#endif

// The user preset folder below `base`: the documents folder on Linux, the home folder on macOS.
inline juce::File userFolderIn(const juce::File& base, bool mac) {
    return base.getChildFile(mac ? "Library/Audio/Presets/KORVEL AUDIO/Gravlin" : "KORVEL AUDIO/Gravlin Presets");
}

// A preset file's name ends in ".gvpreset", in any letter case.
inline bool isPresetFileName(const juce::String& name) {
    return name.endsWithIgnoreCase(kPresetExtension);
}

// Full paths compared code point by code point, or ignoring case.
inline int comparePaths(const juce::String& a, const juce::String& b, bool ignoreCase) {
    return ignoreCase ? a.compareIgnoreCase(b) : a.compare(b);
}

inline bool samePath(const juce::String& a, const juce::String& b, bool ignoreCase) {
    return comparePaths(a, b, ignoreCase) == 0;
}

// Sorted by full path; files equal under the comparison keep their order.
inline void sortPresetFiles(juce::Array<juce::File>& files, bool ignoreCase) {
    std::stable_sort(files.begin(), files.end(), [ignoreCase](const juce::File& a, const juce::File& b) {
        return comparePaths(a.getFullPathName(), b.getFullPathName(), ignoreCase) < 0;
    });
}

// A preset name made safe as a file name in one folder: no separator, never "." or "..".
// Everything else (':' included) stays.
inline juce::String safeFileName(const juce::String& name) {
    const juce::String s = name.replaceCharacter('/', '-');
    if (s.isEmpty() || s == "." || s == "..")
        return "My Preset";
    return s;
}

// The file `name` + ".gvpreset" directly inside `folder` (the name is taken as it is, so a
// leading '~' is a plain character here).
inline juce::File presetFileIn(const juce::File& folder, const juce::String& name) {
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + safeFileName(name)
                      + kPresetExtension);
}

// The file a save dialog's answer is written to: ".gvpreset" appended unless the name already
// ends in it. What follows another dot ("Vocal 1.5 dB") is part of the name.
inline juce::File withPresetExtension(const juce::File& chosen) {
    if (isPresetFileName(chosen.getFileName()))
        return chosen;
    return juce::File(chosen.getFullPathName() + kPresetExtension);
}

// Whether to ask before writing `target`: the dialog confirmed `chosen` only, so an existing
// target of another name has not been agreed to.
inline bool needsOverwriteQuestion(const juce::File& chosen, const juce::File& target, bool targetExists,
                                   bool ignoreCase) {
    return targetExists && !samePath(chosen.getFullPathName(), target.getFullPathName(), ignoreCase);
}

// Paths stored in projects are used only when absolute: a relative one would depend on the
// host's working folder.
inline bool isUsablePresetPath(const juce::String& path) {
    return path.startsWithChar('/');
}

}  // namespace gv_presets
