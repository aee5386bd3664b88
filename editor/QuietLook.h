// JUCE's look without its alert sound. A click beside a modal window of JUCE's (its file dialog,
// the replace question) plays the look's alert, which on Linux JUCE writes as a bell to the
// process's standard output: the host's. Every look of the editor's is quiet, JUCE's default
// one included while an editor is open.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gv_look {

class QuietLookAndFeel : public juce::LookAndFeel_V4 {
public:
    void playAlertSound() override {}
};

// Makes a quiet look JUCE's default for as long as it lives, then gives JUCE its own default
// back. The editors share one (juce::SharedResourcePointer), so the default stays quiet while
// any editor, with its dialogs, is open.
class QuietDefaultLook {
public:
    QuietDefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    ~QuietDefaultLook() {
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
            juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    QuietDefaultLook(const QuietDefaultLook&) = delete;
    QuietDefaultLook& operator=(const QuietDefaultLook&) = delete;

private:
    QuietLookAndFeel look;
};

}  // namespace gv_look
