// The editor shell: construction from the session's properties, the drawer and its size,
// layout of the controls, captures left from before the editor opened.
#include "EditorFixture.h"

#include "ControlMath.h"

namespace {

// Counts changes of one property of a tree.
struct PropertyCounter : juce::ValueTree::Listener {
    // The tree is a handle on shared data, so a change made through another handle on the same
    // state reaches this listener too. Listeners belong to the handle they were added to, which is
    // why the copy is kept as a member and the destructor unregisters from that same one.
    PropertyCounter(juce::ValueTree t, juce::Identifier id) : tree(std::move(t)), name(std::move(id)) {
        tree.addListener(this);
    }
    ~PropertyCounter() override { tree.removeListener(this); }
    // A write that leaves the value equal to the old one brings no callback, so the count is of
    // changes and not of calls to setProperty.
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& p) override {
        if (p == name)
            ++count;
    }
    juce::ValueTree tree;
    juce::Identifier name;
    int count = 0;
};

}  // namespace

class ShellTest : public EditorFixture {
protected:
    // A new editor on the same processor, after the session's properties were set.
    void reopen() {
        // The old editor goes first: with the assignment alone, the new one would be built while
        // the old one still existed on the same processor.
        editor.reset();
        editor = std::make_unique<SkinEditor>(*proc);
    }
};

TEST_F(ShellTest, OpensFromTheSessionProperties) {
    // No properties: closed, 10 s, and nothing written.
    EXPECT_EQ(editor->getWidth(), 1159);
    EXPECT_EQ(editor->getHeight(), 496);
    EXPECT_FALSE(editor->drawerOpen);
    EXPECT_EQ(editor->histSpan, 10);
    EXPECT_FALSE(proc->apvts.state.hasProperty("analyzer"));

    struct Case {
        juce::var analyzer, span;
        int height, histSpan;
    };
    // The height follows the analyzer property, 736 when true and 496 when false or absent. Of the
    // spans, 5, 10 and 20 are kept; 7, -5 and the text "abc" all give 10.
    const Case cases[] = {
        {true, 5, 736, 5},       {false, 20, 496, 20},       {true, 7, 736, 10},
        {false, "abc", 496, 10}, {juce::var(), 10, 496, 10}, {true, -5, 736, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.analyzer.toString() + " " + c.span.toString());
        // This copy refers to the processor's own tree, so the writes below are what the next
        // editor reads.
        auto state = proc->apvts.state;
        // A void value stands for a property that is absent, so it is removed and not stored as
        // void.
        if (c.analyzer.isVoid())
            state.removeProperty("analyzer", nullptr);
        else
            state.setProperty("analyzer", c.analyzer, nullptr);
        state.setProperty("histSpan", c.span, nullptr);
        // Made after the setup writes and before the reopening, so that neither of those writes is
        // counted.
        PropertyCounter analyzerWrites(state, "analyzer");
        reopen();
        EXPECT_EQ(editor->getWidth(), 1159);
        EXPECT_EQ(editor->getHeight(), c.height);
        EXPECT_EQ(editor->drawerOpen, c.height == 736);
        EXPECT_EQ(editor->histSpan, c.histSpan);
        EXPECT_EQ(analyzerWrites.count, 0);  // the constructor only reads it
    }
}

TEST_F(ShellTest, DrawerSwitchKeepsTheSizeRuleAndStoresTheProperty) {
    editor->setDrawer(true);
    EXPECT_EQ(editor->getHeight(), 736);
    EXPECT_TRUE((bool) proc->apvts.state.getProperty("analyzer"));
    EXPECT_TRUE(editor->staticDirty);
    editor->setDrawer(false);
    EXPECT_EQ(editor->getHeight(), 496);
    // The default of true makes this fail if the property were missing: false has to have been
    // stored.
    EXPECT_FALSE((bool) proc->apvts.state.getProperty("analyzer", true));

    // Twice the normal width. The drawer adds 240 at width 1159 and so 480 here: 991 + 480 = 1471.
    editor->setSize(2318, 991);
    editor->setDrawer(true);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 2318, 1471));
    editor->setDrawer(false);
    EXPECT_EQ(editor->getHeight(), 991);
}

TEST_F(ShellTest, RefusedResizeLeavesTheDrawerAsTheWindowShowsIt) {
    // What the plug-in's window holder does when the host refuses the new size.
    editor->setDrawer(true);
    // The height alone decides: back at 496 the drawer counts as closed, and the stored property
    // follows.
    editor->setSize(1159, 496);
    EXPECT_FALSE(editor->drawerOpen);
    EXPECT_FALSE((bool) proc->apvts.state.getProperty("analyzer", true));

    // The opposite case: from the open size the drawer is closed, then the height is put back to
    // 736.
    editor->setSize(1159, 736);
    editor->setDrawer(false);
    editor->setSize(1159, 736);
    EXPECT_TRUE(editor->drawerOpen);
    EXPECT_TRUE((bool) proc->apvts.state.getProperty("analyzer"));
}

TEST_F(ShellTest, LayoutAtNormalAndFullWidth) {
    // Knob squares of side 2 r s and buttons of their larger image, rounded half to even.
    struct Case {
        juce::Component* c;
        juce::Rectangle<int> at1159, at2318;
    };
    // The second rectangle is rounded from the exact position, not doubled from the first: y 132.5
    // gives 132 at normal width but 265 at twice, where doubling 132 would give 264.
    const Case cases[] = {
        {&editor->inputKnob.slider, {84, 132, 105, 105}, {168, 265, 210, 210}},  // y 132.5 -> 132
        {&editor->attackKnob.slider, {489, 168, 95, 95}, {978, 335, 190, 190}},  // x 488.75, y 167.5
        {&editor->mixKnob.slider, {1016, 389, 80, 80}, {2031, 778, 160, 160}},
        {&editor->bypassButton, {1033, 20, 86, 36}, {2066, 40, 171, 71}},  // 85.5 -> 86, 2066.5 -> 2066
        {&editor->ratioButtons[4], {784, 70, 64, 36}, {1569, 139, 128, 71}},
        {&editor->linkButton, {263, 383, 94, 28}, {526, 766, 187, 55}},  // 93.5 -> 94, 766.5 -> 766
        {&editor->extButton, {873, 340, 98, 28}, {1746, 679, 196, 55}},  // 339.5 -> 340
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.c->getBounds(), c.at1159) << c.c->getBounds().toString();
    // Cleared so that the flag seen below can only come from this resize.
    editor->staticDirty = false;
    editor->setSize(2318, 991);
    EXPECT_TRUE(editor->staticDirty);
    for (const auto& c : cases)
        EXPECT_EQ(c.c->getBounds(), c.at2318) << c.c->getBounds().toString();
}

TEST_F(ShellTest, CapturesWaitingAtOpeningAreDiscarded) {
    editor.reset();
    // Three captures written as the audio thread writes them, while no editor is open.
    for (int i = 0; i < 3; ++i) {
        int s1 = 0, n1 = 0, s2 = 0, n2 = 0;
        // A request for one slot never wraps, so the slot is at s1 and n1 is 1 as long as there is
        // room.
        proc->scopeFifo.prepareToWrite(1, s1, n1, s2, n2);
        ASSERT_EQ(n1, 1);
        auto& w = proc->scopeWins[(std::size_t) s1];
        w.count = 1000;
        w.pre = 100;
        std::fill(w.wave, w.wave + 1000, 0.5f);
        // Only this call makes the slot count as ready, so it comes after the slot is filled.
        proc->scopeFifo.finishedWrite(1);
    }
    ASSERT_EQ(proc->scopeFifo.getNumReady(), 3);
    editor = std::make_unique<SkinEditor>(*proc);
    EXPECT_EQ(proc->scopeFifo.getNumReady(), 0);
    // The FIFO keeps one slot unused to tell full from empty, so an empty one has one less than
    // its size free.
    EXPECT_EQ(proc->scopeFifo.getFreeSpace(), GravlinProcessor::kScopeSlots - 1);

    // Nine empty capture buffers, at 48 kHz.
    std::vector<const GravlinProcessor::ScopeWin*> wins{editor->pendingWin.get(), editor->shownWin.get(),
                                                        editor->refWin.get()};
    for (auto& w : editor->pastWins)
        wins.push_back(w.get());
    for (auto* w : wins) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->count, 0);
        EXPECT_EQ(w->sampleRate, 48000.0f);
    }
    EXPECT_EQ(editor->grHistory.size(), (std::size_t) SkinEditor::kHistLen);
}

TEST_F(ShellTest, StartsFromTheParametersAndTheMeterTarget) {
    setParam(*proc, "ratio", 2.0f);
    setParam(*proc, "meter", 2.0f);
    setParam(*proc, "link", 0.0f);
    // Set before the new editor is built, since the needle is compared before any timer could move
    // it.
    proc->grNowDb.store(-6.0f);
    editor.reset();
    editor = std::make_unique<SkinEditor>(*proc);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(editor->ratioButtons[i].getToggleState(), i == 2) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(editor->meterButtons[i].getToggleState(), i == 2) << i;
    EXPECT_EQ(editor->meterMode, 2);
    EXPECT_FALSE(editor->linkButton.getToggleState());
    // Exact equality: the needle starts on its target and does not travel there from rest.
    EXPECT_EQ(editor->needleX, editor->meterTarget());
    EXPECT_EQ(editor->meterRect, kMeterRect);
    EXPECT_STREQ(editor->scfhzKnob.switchId, "scf");
    EXPECT_STREQ(editor->extdbKnob.switchId, "ext");
    EXPECT_EQ(editor->mixKnob.switchId, nullptr);
    EXPECT_EQ(editor->trackButton.getTooltip(),
              "Lit: Track, under 0.1 ms latency. Off: Mix, the full linear-phase path.");
}

TEST_F(ShellTest, GuiTimerVariableCountsWhenEmpty) {
    EXPECT_FALSE(editor->guiTimerOnly);
    // Set to an empty text, which still differs from unset, and before make() so that the new
    // editor finds it.
    setenv("GRAVLIN_GUI_TIMER", "", 1);
    make();
    EXPECT_TRUE(editor->guiTimerOnly);
    // The environment belongs to the whole process, so later tests in it would see the variable
    // too.
    unsetenv("GRAVLIN_GUI_TIMER");
}
