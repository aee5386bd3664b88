// SkinEditor: construction, teardown, the drawer and layout.
#include "SkinEditor.h"

#include "SkinLayout.h"

SkinEditor::SkinEditor(GravlinProcessor& p) : juce::AudioProcessorEditor(p), proc(p) {
    setSize(kEditorW, kPanelH / 2);
}

SkinEditor::~SkinEditor() = default;

void SkinEditor::setDrawer(bool open) {
    drawerOpen = open;
}

void SkinEditor::resized() {}
