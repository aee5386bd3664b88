// SkinEditor: construction, teardown, the drawer and layout.
#include "SkinEditor.h"

#include <BinaryData.h>

#include <cstdlib>

#include "ControlMath.h"
#include "SkinLayout.h"

#if JUCE_LINUX
#include "KeyText.h"
#endif

namespace {

// The image cache finds images by the address of their embedded bytes, so editors open at the same
// time share the same pixels: treat a decoded source as read only. Bytes that fail to decode give
// a null image.
juce::Image decode(const char* data, int size) {
    return juce::ImageCache::getFromMemory(data, size);
}

// A capture with no samples. The capture pointers start out with one of these, so readers test
// count for "nothing yet" and not the pointer. The sample rate is a nonzero filler until a real
// capture takes its place.
std::unique_ptr<GravlinProcessor::ScopeWin> emptyCapture() {
    auto w = std::make_unique<GravlinProcessor::ScopeWin>();
    w->count = 0;
    w->pre = 0;
    w->sampleRate = 48000.0f;
    return w;
}

}  // namespace

// The order matters: typeface, preset identity and controls come first, then the saved view state,
// then the size (which runs resized() at once), and the two clocks near the end, when what they
// work on exists.
SkinEditor::SkinEditor(GravlinProcessor& p) : juce::AudioProcessorEditor(p), proc(p) {
#if JUCE_LINUX
    gv_x11::decodeKeysAsUnicode();  // what is typed in its menus and JUCE's dialogs, in any locale
#endif
    interTypeface = juce::Typeface::createSystemTypefaceFor(BinaryData::Inter_ttf, (size_t) BinaryData::Inter_ttfSize);
    presetLnf = makePresetMenuLnf(interTypeface);

    // The counter is noted before the session preset is read. A state load that lands between the
    // two leaves the counter ahead of this copy and can still be noticed; in the other order it
    // would be counted as seen.
    stateLoadsSeen = proc.stateLoads.load();
    readSessionPreset();

    // Captures made while no editor was open are stale: drop them unread.
    {
        // The ready items can wrap round the end of the ring, hence two blocks: 3 ready with 2
        // before the end give n1 = 2 and n2 = 1. Finishing n1 + n2 frees them all without touching
        // the data.
        const int ready = proc.scopeFifo.getNumReady();
        int s1 = 0, n1 = 0, s2 = 0, n2 = 0;
        proc.scopeFifo.prepareToRead(ready, s1, n1, s2, n2);
        proc.scopeFifo.finishedRead(n1 + n2);
    }

    panelImg.source = decode(BinaryData::panel_png, BinaryData::panel_pngSize);
    knobBlueImg.source = decode(BinaryData::knob_blue_png, BinaryData::knob_blue_pngSize);
    knobPurpleImg.source = decode(BinaryData::knob_purple_png, BinaryData::knob_purple_pngSize);
    knobRingImg.source = decode(BinaryData::knob_ring_png, BinaryData::knob_ring_pngSize);
    knobUpImg.source = decode(BinaryData::knob_up_png, BinaryData::knob_up_pngSize);
    bypassOnImg.source = decode(BinaryData::bypass_on_png, BinaryData::bypass_on_pngSize);
    bypassOffImg.source = decode(BinaryData::bypass_off_png, BinaryData::bypass_off_pngSize);
    ratioOnImg.source = decode(BinaryData::ratio_on_png, BinaryData::ratio_on_pngSize);
    ratioOffImg.source = decode(BinaryData::ratio_off_png, BinaryData::ratio_off_pngSize);
    vuOnImg.source = decode(BinaryData::vu_on_png, BinaryData::vu_on_pngSize);
    vuOffImg.source = decode(BinaryData::vu_off_png, BinaryData::vu_off_pngSize);
    linkedOnImg.source = decode(BinaryData::linked_on_png, BinaryData::linked_on_pngSize);
    linkedOffImg.source = decode(BinaryData::linked_off_png, BinaryData::linked_off_pngSize);
    hfOnImg.source = decode(BinaryData::hf_on_png, BinaryData::hf_on_pngSize);
    hfOffImg.source = decode(BinaryData::hf_off_png, BinaryData::hf_off_pngSize);
    punchOnImg.source = decode(BinaryData::punch_on_png, BinaryData::punch_on_pngSize);
    punchOffImg.source = decode(BinaryData::punch_off_png, BinaryData::punch_off_pngSize);
    filterOnImg.source = decode(BinaryData::filter_on_png, BinaryData::filter_on_pngSize);
    filterOffImg.source = decode(BinaryData::filter_off_png, BinaryData::filter_off_pngSize);
    extOnImg.source = decode(BinaryData::ext_on_png, BinaryData::ext_on_pngSize);
    extOffImg.source = decode(BinaryData::ext_off_png, BinaryData::ext_off_pngSize);

    // Knobs, in the order of the layout table.
    Knob* knobs[7] = {&inputKnob, &outputKnob, &attackKnob, &releaseKnob, &scfhzKnob, &extdbKnob, &mixKnob};
    // Indexed by the image number in the layout table, so a new face goes at the end or the
    // table's numbers change with it.
    Img* faces[3] = {&knobBlueImg, &knobPurpleImg, &knobUpImg};
    for (int i = 0; i < 7; ++i) {
        const auto& g = kKnobs[i];
        setupKnob(*knobs[i], g.id, {g.cx, g.cy}, g.startAngle, g.endAngle, g.radius, *faces[g.image],
                  {g.pivotX, g.pivotY});
    }
    for (int i = 0; i < 7; ++i)
        knobs[i]->switchId = kKnobs[i].switchId;

    // Ratio and meter buttons: lit by their parameters' callbacks only.
    static const char* const names[5] = {"4", "8", "12", "20", "ALL"};
    static const char* const modes[3] = {"GR", "+4", "+8"};
    for (int i = 0; i < 5; ++i) {
        // Rows are stacked upwards: "4" sits at kRatioY0 and "ALL" four steps above it.
        setupButton(ratioButtons[i], ratioOnImg, ratioOffImg, {kRatioX, kRatioY0 - kRatioStep * (float) i}, names[i]);
        // A click only sets the parameter, as one complete gesture for the host; the lamps follow
        // through the attachment's callback. Without a "ratio" parameter the attachment stays null
        // and clicks do nothing.
        ratioButtons[i].onClick = [this, i] {
            if (ratioAttachment != nullptr)
                ratioAttachment->setValueAsCompleteGesture((float) i);
        };
    }
    if (auto* param = proc.apvts.getParameter("ratio")) {
        ratioAttachment = std::make_unique<juce::ParameterAttachment>(
            *param,
            [this](float v) {
                // The choice index arrives as a float: 4.0 lights "ALL" and turns the other four
                // off. No notification is sent, so lighting a button never counts as a click.
                const int r = juce::roundToInt(v);
                for (int i = 0; i < 5; ++i)
                    ratioButtons[i].setToggleState(i == r, juce::dontSendNotification);
            },
            nullptr);
        // The attachment otherwise reports changes only, so without this call the stored ratio
        // would not light its button.
        ratioAttachment->sendInitialUpdate();
    }

    for (int i = 0; i < 3; ++i) {
        setupButton(meterButtons[i], vuOnImg, vuOffImg, {kMeterBtnX0 + kMeterBtnStep * (float) i, kMeterBtnY},
                    modes[i]);
        meterButtons[i].onClick = [this, i] {
            if (meterAttachment != nullptr)
                meterAttachment->setValueAsCompleteGesture((float) i);
        };
    }
    if (auto* param = proc.apvts.getParameter("meter")) {
        meterAttachment = std::make_unique<juce::ParameterAttachment>(
            *param,
            [this](float v) {
                // Clamped so that exactly one of the three buttons is lit, whatever value arrives.
                meterMode = juce::jlimit(0, 2, juce::roundToInt(v));
                for (int i = 0; i < 3; ++i)
                    meterButtons[i].setToggleState(i == meterMode, juce::dontSendNotification);
                // The meter's scale is part of the static layer, so a new mode needs that layer
                // rebuilt as well as the lamps switched.
                staticDirty = true;
                repaint();
            },
            nullptr);
        meterAttachment->sendInitialUpdate();
    }

    setupButton(bypassButton, bypassOnImg, bypassOffImg, kBypassBtn, {});
    // Here the button flips its own state and the attachment passes it on to the parameter;
    // without this a click would change nothing.
    bypassButton.setClickingTogglesState(true);
    bypassAttachment = std::make_unique<ButtonAttachment>(proc.apvts, "bypass", bypassButton);

    setupButton(matchButton, vuOnImg, vuOffImg, kMatchBtn, "MATCH");
    matchButton.setClickingTogglesState(true);
    matchAttachment = std::make_unique<ButtonAttachment>(proc.apvts, "match", matchButton);

    setupButton(trackButton, vuOnImg, vuOffImg, kTrackBtn, "TRACK");
    trackButton.setClickingTogglesState(true);
    trackButton.setTooltip("Lit: Track, under 0.1 ms latency. Off: Mix, the full linear-phase path.");
    trackAttachment = std::make_unique<ButtonAttachment>(proc.apvts, "track", trackButton);

    setupSwitch(hfButton, hfOnImg, hfOffImg, kHfBtn, "hf", hfAttachment);
    setupSwitch(punchButton, punchOnImg, punchOffImg, kPunchBtn, "punch", punchAttachment);
    setupSwitch(scfButton, filterOnImg, filterOffImg, kScfBtn, "scf", scfAttachment);
    setupSwitch(extButton, extOnImg, extOffImg, kExtBtn, "ext", extAttachment);

    setupButton(linkButton, linkedOnImg, linkedOffImg, kLinkBtn, {});
    // This button does not flip itself: it sends the opposite of what it shows (lit sends 0, unlit
    // sends 1) and changes when the parameter reports back.
    linkButton.onClick = [this] {
        if (linkAttachment != nullptr)
            linkAttachment->setValueAsCompleteGesture(linkButton.getToggleState() ? 0.0f : 1.0f);
    };
    if (auto* param = proc.apvts.getParameter("link")) {
        linkAttachment = std::make_unique<juce::ParameterAttachment>(
            *param,
            [this](float v) { linkButton.setToggleState(juce::roundToInt(v) == 1, juce::dontSendNotification); },
            nullptr);
        linkAttachment->sendInitialUpdate();
    }

    meterRect = kMeterRect;
    // The needle starts at its target, so opening the editor does not make it swing up from zero.
    needleX = meterTarget();

    // Allocated at full length once, with zeroed points, so writing history needs no allocation
    // later.
    grHistory.assign((std::size_t) kHistLen, HistPoint{});

    pendingWin = emptyCapture();
    shownWin = emptyCapture();
    for (auto& w : pastWins)
        w = emptyCapture();
    refWin = emptyCapture();

    // Starting from the current signature keeps the settings found at opening from looking like a
    // change.
    lastSig = settingsSig();

    // View properties saved with the session.
    const auto& state = proc.apvts.state;
    drawerOpen = (bool) state.getProperty("analyzer", false);
    const int span = (int) state.getProperty("histSpan", 10);
    // Only 5, 10 and 20 are valid spans; a stored 7, for example, becomes 10.
    histSpan = (span == 5 || span == 20) ? span : 10;

    // Needs the knobs, the buttons and drawerOpen in place, because resized() lays out the
    // controls and checks the height against the drawer state.
    setBounds(getX(), getY(), kEditorW, drawerOpen ? 736 : 496);

    // Only the variable's presence counts, even with an empty value.
    guiTimerOnly = std::getenv("GRAVLIN_GUI_TIMER") != nullptr;
    vblankAttachment = std::make_unique<juce::VBlankAttachment>(this, [this] { vblank(); });
    startTimer(33);

    // Row 0 is compared with the parameters' own defaults, rows 1 to 55 with the table, and a user
    // preset (-2) with its baseline and external settings. With no preset (-1) the flag is left
    // alone.
    if (presetIndex >= 0 && presetIndex < gv_presets::kNumPresets)
        presetModified = !matches(gv_presets::kPresets[presetIndex], presetIndex == 0, nullptr);
    else if (presetIndex == -2)
        presetModified = !matches(baseline, false, &baselineExt);
}

// Members go in reverse order of declaration: the frame clock before the history, the
// attachments before their controls, the images and the menu look last.
SkinEditor::~SkinEditor() = default;

// drawerOpen is set before the bounds because resized() compares the two, and may set it back if
// the window did not follow. The layer is marked dirty here too, since unchanged bounds would not
// call resized().
void SkinEditor::setDrawer(bool open) {
    drawerOpen = open;
    proc.apvts.state.setProperty("analyzer", open, nullptr);
    setBounds(getX(), getY(), getWidth(), gv_shell::editorHeight(getWidth(), open));
    staticDirty = true;
    repaint();
}

void SkinEditor::resized() {
    const float s = panelScale();
    for (Knob* k : {&inputKnob, &outputKnob, &attackKnob, &releaseKnob, &scfhzKnob, &extdbKnob, &mixKnob}) {
        // The slider is a square as wide as the hit circle. At half scale a radius of 100 centred
        // on x = 400 gives c = 100 and a left edge at 150.
        const float c = 2.0f * k->radius * s;
        k->slider.setBounds(juce::roundToInt(s * k->centre.x - c / 2.0f), juce::roundToInt(s * k->centre.y - c / 2.0f),
                            juce::roundToInt(c), juce::roundToInt(c));
    }
    for (auto& [button, centre] : buttonCentres) {
        // A missing or undecodable face counts as 0 x 0. The button takes the larger width and
        // height of its two faces, so both fit; with neither face it has no area and cannot be
        // clicked.
        const auto size = [](const Img* img) {
            return img != nullptr && img->source.isValid()
                       ? juce::Point<int>(img->source.getWidth(), img->source.getHeight())
                       : juce::Point<int>();
        };
        const auto on = size(button->onFace), off = size(button->offFace);
        const float w = (float) juce::jmax(on.x, off.x), h = (float) juce::jmax(on.y, off.y);
        button->setBounds(juce::roundToInt(s * centre.x - s * w / 2.0f), juce::roundToInt(s * centre.y - s * h / 2.0f),
                          juce::roundToInt(s * w), juce::roundToInt(s * h));
    }

    // A host that refuses to resize its window for the drawer puts the editor back at its
    // previous size: the drawer then shows as the window allows.
    const bool open = gv_shell::drawerFits(getWidth(), getHeight(), drawerOpen);
    // Only the flag and the saved property are corrected. Setting bounds from here would call
    // resized() again and argue with the host over the size.
    if (open != drawerOpen) {
        drawerOpen = open;
        proc.apvts.state.setProperty("analyzer", open, nullptr);
    }
    staticDirty = true;
}
