// Panel geometry and palette of the skinned editor, in panel pixels (the pixel grid of the
// 2318 x 991 panel image; the analyzer drawer is the band y 991..1471 below it).
//
// One source for the editor's code and for the artwork generator (tools/artgen), so the
// painted panel and what the code draws on top of it cannot drift apart.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace {

// ---- Palette (ARGB) -------------------------------------------------------------------------
const juce::Colour kNavy{0xff052e7bu};        // dial labels, tab text (closed), pills, match readout
const juce::Colour kArc{0xff8ca9ceu};         // scale arcs of the four large dials
const juce::Colour kDot{0xff6c8ab0u};         // scale dots of the four large dials
const juce::Colour kTick{0xff0d2d73u};        // scale ticks of the three small dials
const juce::Colour kOnText{0xffe2ecffu};      // light text: lit button labels, preset name, open tab
const juce::Colour kOffText{0xff082878u};     // button labels when not lit
const juce::Colour kInk{0xff26231du};         // meter marks below +1 dB, drawer captions, grids, traces
const juce::Colour kRed{0xffb3261eu};         // meter marks from +1 dB, GR traces, max marker
const juce::Colour kPresetFill{0xff01294fu};  // preset box fill, preset menu background
const juce::Colour kPresetEdge{0xff2b5a8au};  // preset box outline
const juce::Colour kPresetDim{0xff96b9e6u};   // preset box arrows, "PRESETS", menu headers
const juce::Colour kBorder{0xff01294fu};      // border of the two drawer screens
const juce::Colour kFrameTop{0xff093660u};    // drawer screen frame gradient, top
const juce::Colour kFrameBot{0xff294f72u};    // drawer screen frame gradient, bottom
const juce::Colour kFaceMid{0xffeae2cbu};     // drawer screen face gradient, centre
const juce::Colour kFaceEdge{0xffdad0b4u};    // drawer screen face gradient, edge
const juce::Colour kPillOff{0xffe2eefcu};     // fill of a pill that is off

// ---- Panel and drawer -----------------------------------------------------------------------
constexpr int kPanelW = 2318;
constexpr int kPanelH = 991;    // closed panel (the panel image)
constexpr int kOpenH = 1471;    // with the analyzer drawer
constexpr int kDrawerH = 480;   // kOpenH - kPanelH
constexpr int kEditorW = 1159;  // the editor's normal width: half the panel

// ---- Fixed rectangles (x, y, w, h) and points ---------------------------------------------------
const juce::Rectangle<float> kMeterRect{1761.0f, 168.0f, 471.7f, 203.7f};  // meter window
const juce::Rectangle<float> kPlot{1805.0f, 186.0f, 414.0f, 160.0f};       // face views 1 and 2
const juce::Rectangle<float> kMatchText{1690.0f, 56.0f, 216.0f, 40.0f};    // level-match readout
const juce::Rectangle<float> kTab{1059.0f, 937.0f, 200.0f, 38.0f};         // ANALYZER tab
const juce::Rectangle<float> kPresetBox{46.0f, 675.0f, 361.0f, 56.0f};     // preset box
const juce::Rectangle<float> kScrH{28.0f, 1017.0f, 1460.0f, 428.0f};       // history screen
const juce::Rectangle<float> kScrS{1512.0f, 1017.0f, 778.0f, 428.0f};      // scope screen
const juce::Rectangle<float> kPlotH{92.0f, 1080.0f, 1370.0f, 260.0f};      // history plot
const juce::Rectangle<float> kPlotS{1576.0f, 1080.0f, 688.0f, 260.0f};     // scope plot
const juce::Rectangle<float> kHold{2182.0f, 1038.0f, 80.0f, 30.0f};        // HOLD pill
const juce::Point<float> kMatchBtn{1983.0f, 76.0f};                        // MATCH button centre
const juce::Point<float> kPiv{1995.0f, 462.0f};                            // meter needle pivot
constexpr int kSpans[3] = {5, 10, 20};                                     // history spans, s
constexpr float kSpanX0 = 1265.0f, kSpanStep = 68.0f, kSpanW = 62.0f;      // span pills
constexpr float kSpanY0 = 1038.0f, kSpanY1 = 1068.0f;
const juce::String kMinus = juce::String(juce::CharPointer_UTF8("\xe2\x88\x92"));  // U+2212

// Meter scale: position x in 0..1 sits at angle x * kMeterSpan - kMeterHalf (clockwise from up).
constexpr double kMeterSpan = 1.720894694328308;
constexpr double kMeterHalf = 0.860447347164154;

// ---- Knobs -----------------------------------------------------------------------------------
struct KnobGeom {
    const char* id;              // parameter ID
    float cx, cy;                // centre
    float startAngle, endAngle;  // radians, clockwise from 12 o'clock
    float radius;                // hit circle
    int image;                   // 0 knob_blue, 1 knob_purple, 2 knob_up
    float pivotX, pivotY;        // pivot inside the knob image
    const char* switchId;        // enabling switch, or nullptr
};
constexpr float kBigStart = 3.4906588f, kBigEnd = 9.0757122f;      // 200 .. 520 degrees
constexpr float kSmallStart = 4.0840702f, kSmallEnd = 8.4823008f;  // 234 .. 486 degrees
constexpr KnobGeom kKnobs[7] = {
    {"input", 272.5f, 370.0f, kBigStart, kBigEnd, 105.0f, 0, 100.0f, 125.0f, nullptr},
    {"output", 682.5f, 370.0f, kBigStart, kBigEnd, 105.0f, 0, 100.0f, 125.0f, nullptr},
    {"attack", 1072.5f, 430.0f, kBigStart, kBigEnd, 95.0f, 1, 89.0f, 112.0f, nullptr},
    {"release", 1372.5f, 430.0f, kBigStart, kBigEnd, 95.0f, 1, 89.0f, 112.0f, nullptr},
    {"scfhz", 1528.0f, 858.0f, kSmallStart, kSmallEnd, 80.0f, 2, 86.5f, 86.5f, "scf"},
    {"extdb", 1847.0f, 858.0f, kSmallStart, kSmallEnd, 80.0f, 2, 86.5f, 86.5f, "ext"},
    {"mix", 2111.0f, 858.0f, kSmallStart, kSmallEnd, 80.0f, 2, 86.5f, 86.5f, nullptr},
};
// Ring image round the small knobs: drawn at (centre.x - kRingDx, centre.y - kRingDy).
constexpr float kRingDx = 117.666664f, kRingDy = 91.333336f;

// ---- Image buttons (centres) ---------------------------------------------------------------
constexpr float kRatioX = 1633.0f;
constexpr float kRatioY0 = 508.5f, kRatioStep = 83.5f;  // button i at y = kRatioY0 - kRatioStep * i
constexpr float kMeterBtnX0 = 1839.0f, kMeterBtnStep = 156.0f, kMeterBtnY = 457.0f;
const juce::Point<float> kBypassBtn{2152.0f, 76.0f};
const juce::Point<float> kTrackBtn{910.5f, 884.0f};
const juce::Point<float> kHfBtn{910.5f, 793.5f};
const juce::Point<float> kPunchBtn{1227.5f, 794.5f};
const juce::Point<float> kScfBtn{1227.5f, 882.5f};
const juce::Point<float> kExtBtn{1844.5f, 706.5f};
const juce::Point<float> kLinkBtn{619.0f, 794.0f};

// ---- Image sizes (pixels of the source images) -------------------------------------------------
struct ImageSize {
    int w, h;
};
constexpr ImageSize kKnobBlueSize{200, 225}, kKnobPurpleSize{178, 201}, kKnobRingSize{235, 277}, kKnobUpSize{173, 165},
    kRatioSize{128, 71}, kVuSize{128, 71}, kBypassOnSize{171, 71}, kBypassOffSize{167, 67}, kLinkedSize{187, 55},
    kSwitchSize{196, 55};

}  // namespace
