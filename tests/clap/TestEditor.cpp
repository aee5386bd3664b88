/*
 * Takes the editor's height from the big-editor parameter and, after each change of it, resizes in
 * an asynchronous update.
 */
#include "TestEditor.h"

TestEditor::TestEditor(TestProcessor& p) : juce::AudioProcessorEditor(p), processor(p) {
    processor.bigEditor->addListener(this);
    setSize(kWidth, processor.bigEditor->get() ? kBigHeight : kSmallHeight);
}

TestEditor::~TestEditor() {
    processor.bigEditor->removeListener(this);
    // Comes after removing the listener, so nothing can trigger another update.
    cancelPendingUpdate();
}

void TestEditor::paint(juce::Graphics& g) {
    g.fillAll(juce::Colours::darkslategrey);
    g.setColour(juce::Colours::white);
    g.drawRect(getLocalBounds());
}

void TestEditor::handleAsyncUpdate() {
    setSize(kWidth, processor.bigEditor->get() ? kBigHeight : kSmallHeight);
}
