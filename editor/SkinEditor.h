// SkinEditor: Gravlin's image-skinned editor. One panel drawn from embedded images, seven
// knobs and sixteen image buttons as child components, and the moving parts painted by the
// editor itself: dial pointers, the needle meter, readouts, the preset box and the analyzer
// drawer. A frame clock (vertical blank, with a 33 ms timer as fallback) drains what the
// audio thread publishes and asks for small repaints.
//
// Everything here runs on the message thread. Coordinates are panel pixels (the pixel grid
// of the 2318 x 991 panel image) unless a name says otherwise; s = getWidth() / 2318.
//
// The display, cache and preset state is public so that the editor's tests can drive and
// probe it; nothing outside the editor and its tests touches it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "PluginProcessor.h"
#include "PresetDialog.h"
#include "Presets.h"
#include "QuietLook.h"

class SkinEditor : public juce::AudioProcessorEditor, private juce::Timer {
public:
    using ScopeWin = GravlinProcessor::ScopeWin;

    // ---- Images (Img.cpp) --------------------------------------------------------------------
    // A decoded skin image with one copy resampled to the scale last asked for.
    struct Img {
        juce::Image source;        // at panel resolution; null when decoding failed
        juce::Image cached;        // source resampled to cachedScale (may share source)
        float cachedScale = 0.0f;  // 0 until the first at()
        const juce::Image& at(float scale);
    };

    // ---- Controls (Controls.cpp) ---------------------------------------------------------------
    // The invisible slider over a painted knob: inscribed-circle hit test, own drag law.
    class HitKnob : public juce::Slider {
    public:
        HitKnob();
        ~HitKnob() override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        bool hitTest(int x, int y) override;
        void paint(juce::Graphics&) override;

        juce::Point<float> lastPos;  // previous drag position, own coordinates
        double dragPos = 0.0;        // proportion 0..1 moved by the drag law
    };

    struct Knob {
        HitKnob slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::Point<float> centre;  // panel pixels
        float startAngle = 0.0f;    // radians, clockwise from 12 o'clock
        float endAngle = 0.0f;
        float radius = 0.0f;             // hit circle, panel pixels
        Img* image = nullptr;            // the rotating face
        juce::Point<float> pivot;        // pivot inside the image
        const char* switchId = nullptr;  // enabling switch: dimmed while it is off
    };

    class ImgButton : public juce::Button {
    public:
        ImgButton();
        ~ImgButton() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        Img* onFace = nullptr;
        Img* offFace = nullptr;
        juce::String label;  // drawn on the face; empty for none
        SkinEditor* owner = nullptr;
        juce::Image faceCache[2];           // 0 off, 1 on, at physical resolution
        std::array<float, 4> faceKey[2]{};  // physical scale, editor width, button w, h
    };

    // One clickable dial label or dot.
    struct Target {
        juce::Slider* slider = nullptr;
        float proportion = 0.0f;
        juce::Rectangle<float> rect;  // panel pixels
    };

    // ---- Text and painting caches (TextDrawing.cpp, PanelPainting.cpp, Drawer.cpp) -------------
    struct Sprite {
        juce::Image bitmap;
        int pixelW = 0;
        int pixelH = 0;
        std::uint64_t lastUse = 0;
    };
    struct PtrCache {
        juce::Image bitmap;
        float angle = 1.0e9f;
        float pixelScale = 0.0f;
        juce::Rectangle<int> pixelArea;
    };
    struct WinCache {
        juce::Image full;   // waves, fill and gain-reduction curve
        juce::Image ghost;  // the gain-reduction curve alone
        juce::Rectangle<int> pixelArea;
        juce::Rectangle<int> ghostArea;
        float scale = 0.0f;
    };

    // ---- Frame state types (FrameStep.cpp) -----------------------------------------------------
    struct HistPoint {
        float grDb = 0.0f;
        float outPeakHeld = 0.0f;
        float inPeakHeld = 0.0f;
    };
    struct RiseInfo {
        bool valid = false;
        float top = 0.0f;   // highest grDb up to the trigger
        float deep = 0.0f;  // lowest grDb from there on
        float t10 = 0.0f;   // interpolated sample index of the 10 % crossing
        float t90 = 0.0f;
    };

    // ---- Presets (PresetIdentity.cpp, PresetFiles.cpp) ------------------------------------------
    struct UserExt {
        bool on = false;
        float db = 0.0f;
        bool hasDb = false;
    };

    static constexpr int kHistLen = 15750;  // 21 s at 750 points per second

    explicit SkinEditor(GravlinProcessor& p);
    ~SkinEditor() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // ---- Shell (SkinEditor.cpp) --------------------------------------------------------------------
    void setDrawer(bool open);
    float panelScale() const { return (float) getWidth() / 2318.0f; }

    // ---- Controls (Controls.cpp) -------------------------------------------------------------------
    void setupKnob(Knob& k, const char* id, juce::Point<float> centre, float startAngle, float endAngle, float radius,
                   Img& image, juce::Point<float> pivot);
    void setupButton(ImgButton& b, Img& on, Img& off, juce::Point<float> centre, const juce::String& label);
    void setupSwitch(ImgButton& b, Img& on, Img& off, juce::Point<float> centre, const char* id,
                     std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment);
    void repaintKnob(const Knob& k);

    // ---- Text (TextDrawing.cpp) -----------------------------------------------------------------------
    void drawText(juce::Graphics& g, const juce::String& text, juce::Point<float> pos, float size, juce::Colour colour,
                  float stroke, float alignX, float maxWidth) const;
    // Inter at a point (em) size: JUCE 7 takes a font height of ascent + descent.
    juce::Font interFont(float pointSize) const;

    // ---- Panel painting (PanelPainting.cpp) -------------------------------------------------------
    void rebuildStatic(float k);
    void paintPointer(juce::Graphics& g, const Knob& knob, float k) const;
    juce::Rectangle<float> pointerBounds(const Knob& knob) const;
    bool dimmed(const Knob& knob) const;

    // ---- Meter face, preset box, readouts (MeterFace.cpp) -------------------------------------------
    double meterTarget() const;
    void pill(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, bool on, float size) const;
    void paintMeterStatic(juce::Graphics& g);        // scale or plot grid, inside meterRect
    void paintMeterMoving(juce::Graphics& g) const;  // needle and marker, or the face plots
    void paintMatchReadout(juce::Graphics& g) const;
    void paintDrawerReadouts(juce::Graphics& g) const;
    void paintPresetBox(juce::Graphics& g) const;

    // ---- Frame clock and frame step (FrameStep.cpp) ----------------------------------------------------
    void vblank();  // the vertical-blank callback
    void timerCallback() override;
    // The two clock sources with their times given (the callbacks pass the current time).
    void vblankStep(double ts, double now);
    void timerStep(double now);
    void frame(double ts, double now);
    void stats(std::int64_t from, std::int64_t to, float& low, float& mean) const;
    float settingsSig() const;

    // ---- Analyzer drawer (Drawer.cpp) ----------------------------------------------------------------
    void paintDrawerStatic(juce::Graphics& g);
    void paintHistory(juce::Graphics& g, juce::Rectangle<float> area, int points, float scale, bool drawer) const;
    void paintScopePlot(juce::Graphics& g, juce::Rectangle<float> area, bool drawer) const;

    // ---- Preset identity (PresetIdentity.cpp) -------------------------------------------------------
    gv_presets::Preset currentValues() const;
    void applyValues(const gv_presets::Preset& p, bool isDefault, bool extOn);
    bool matches(const gv_presets::Preset& p, bool isDefault, const UserExt* userExt) const;
    void applyPreset(int index);
    // The previous (-1) or next (+1) place; user files that fail to load are stepped over.
    void stepPreset(int dir);
    void readSessionPreset();
    bool presetMatches() const;  // the preset check's comparison for the current preset

    // ---- Preset menu (PresetMenu.cpp) -----------------------------------------------------------------
    void showPresetMenu();
    void askSave();
    void askLoad();
    // Opens a save or load dialog that replaces any open one: the desktop's own where it has
    // one (PresetDialog.h), tied to the host's window that holds the editor; else, or when it
    // could not show, JUCE's. `answer` gets the chosen file, the empty file when the user
    // cancelled.
    void openDialog(const juce::String& title, const juce::File& start, bool save,
                    std::function<void(const juce::File&)> answer);
    void openJuceDialog(const juce::String& title, const juce::File& start, bool save,
                        std::function<void(const juce::File&)> answer);
    // The preset menu's look (made by the constructor); closes any menu still open when destroyed.
    static std::unique_ptr<juce::LookAndFeel_V4> makePresetMenuLnf(juce::Typeface::Ptr typeface);
    // The menu for the given user files (ids in PresetRules.h), and what a chosen id does with them.
    juce::PopupMenu buildPresetMenu(const juce::Array<juce::File>& files) const;
    void presetMenuResult(int id, const juce::Array<juce::File>& files);
    juce::File suggestedSaveFile() const;
    // The save dialog's answer: the extension appended, a question before replacing another file.
    void saveChosen(const juce::File& chosen);
    void showPresetsFolder();

    // ---- User preset files (PresetFiles.cpp) ---------------------------------------------------------
    static juce::File userDir();
    static juce::Array<juce::File> userFiles();
    static bool readPreset(const juce::File& file, gv_presets::Preset& record, UserExt* userExt);
    // The same from the bytes of a file; refuses anything but a small, plain XML text.
    static bool readPresetData(const char* data, std::size_t size, gv_presets::Preset& record, UserExt* userExt);
    // True when the file was read and is now the current preset; otherwise nothing changed.
    bool loadUserPreset(const juce::File& file);
    void saveUserPreset(const juce::File& file);

    // =================================================================================================
    // State, in declaration order (destruction runs in reverse).

    // JUCE's default look made quiet while the editor (and so any dialog of its) is open: first
    // made, last gone.
    juce::SharedResourcePointer<gv_look::QuietDefaultLook> quietDefaultLook;

    // Preset identity.
    int presetIndex = -1;  // 0..55 factory row, -2 user file, -1 none
    bool presetModified = false;
    juce::String userPresetPath, userPresetName;
    gv_presets::Preset baseline{};
    UserExt baselineExt{};
    int stateLoadsSeen = 0;
    std::unique_ptr<juce::LookAndFeel_V4> presetLnf;  // the preset menu's look
    std::unique_ptr<juce::FileChooser> chooser;       // JUCE's dialog (macOS, or no desktop dialog)
#if !JUCE_MAC
    std::unique_ptr<gv_dialog::PresetDialog> dialog;  // the desktop's dialog
#endif

    GravlinProcessor& proc;
    juce::Typeface::Ptr interTypeface;

    // Skin images.
    Img panelImg, knobBlueImg, knobPurpleImg, knobRingImg, knobUpImg;
    Img bypassOnImg, bypassOffImg, ratioOnImg, ratioOffImg, vuOnImg, vuOffImg, linkedOnImg, linkedOffImg;
    Img hfOnImg, hfOffImg, punchOnImg, punchOffImg, filterOnImg, filterOffImg, extOnImg, extOffImg;

    // Controls.
    Knob inputKnob, outputKnob, attackKnob, releaseKnob, scfhzKnob, extdbKnob, mixKnob;
    ImgButton ratioButtons[5];
    ImgButton meterButtons[3];
    ImgButton bypassButton, linkButton, hfButton, punchButton, scfButton, extButton, matchButton, trackButton;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment, hfAttachment, punchAttachment, scfAttachment, extAttachment,
        matchAttachment, trackAttachment;
    int matchKey = -2000000;
    std::unique_ptr<juce::ParameterAttachment> ratioAttachment, meterAttachment, linkAttachment;
    juce::Array<Target> targets;

    // Static layer.
    juce::Image staticLayer;
    float staticScale = -1.0f;
    bool staticDirty = true;
    std::map<ImgButton*, juce::Point<float>> buttonCentres;
    juce::Rectangle<float> meterRect{1761.0f, 168.0f, 471.7f, 203.7f};
    int faceView = 0;  // meter window: 0 needle, 1 short history, 2 short scope

    // History (written by the frame step).
    std::vector<HistPoint> grHistory;
    int histWrite = 0;
    std::int64_t histTotal = 0;
    float heldIn = 0.0f, heldOut = 0.0f;
    float grPeak3s = 0.0f;
    double burst = 0.0;
    double scrollPos = 0.0;

    // Frame clock.
    std::unique_ptr<juce::VBlankAttachment> vblankAttachment;
    double lastVBlank = -10.0;
    double lastFullRepaint = 0.0;
    double lastFrameTs = 0.0;
    double lastFrameNow = 0.0;
    double frameNow = 0.0;
    bool guiTimerOnly = false;
    int dimFlags = 0;

    // Scope captures: nine buffers, allocated once, rotated by pointer.
    std::unique_ptr<ScopeWin> pendingWin;
    float pendingPeak = 0.0f;
    std::unique_ptr<ScopeWin> shownWin;
    double lastShown = 0.0;
    RiseInfo shownRise;
    std::array<std::unique_ptr<ScopeWin>, 6> pastWins;
    std::array<double, 6> pastTimes{};
    int pastCount = 0;
    std::array<float, 8> riseRing{};
    int riseCount = 0;
    int riseNext = 0;
    float riseMedian = 0.0f;

    bool drawerOpen = false;
    bool holdScope = false;
    int histSpan = 10;

    // Reference capture from before the last settings change.
    std::unique_ptr<ScopeWin> refWin;
    RiseInfo refRise;
    mutable bool refDirty = true;  // cleared by the scope painter when it renders the trace
    float lastSig = 0.0f;
    double lastSigChange = -10.0;
    double lastMatchCheck = -10.0;

    // Drawing caches (mutable: the painters are const).
    mutable std::map<const ScopeWin*, WinCache> winCache[2];  // 0 meter face plot, 1 drawer plot
    mutable juce::Image refImage;
    mutable juce::Rectangle<int> refPixelArea, refImageArea;
    mutable float refScale = 0.0f;
    mutable std::map<juce::String, juce::Path> pathCache;
    mutable std::map<juce::String, Sprite> spriteCache;
    mutable std::uint64_t spriteClock = 0;
    mutable bool spriteMode = false;
    mutable std::map<const Knob*, PtrCache> ptrCache;

    // Meter.
    int meterMode = 0;  // 0 GR, 1 +4, 2 +8
    float histNowDb = 0.0f, histMaxDb = 0.0f, histAvgDb = 0.0f, histMax3sDb = 0.0f;
    float outLevel = 0.0f;
    double needleX = 0.0;
    double needleV = 0.0;

    // Work counters, read by the tests and the benchmark (how often a cache was rebuilt).
    int staticRebuilds = 0;
    mutable int pointerRenders = 0;
    mutable int scopeRenders = 0;
    mutable int refRenders = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SkinEditor)
};
