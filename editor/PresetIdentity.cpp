// Which preset is current and whether the parameters still match it: the snapshot of the
// parameters, applying a factory preset, the comparison, stepping, and the two properties
// that carry the current preset with the host project.
#include <cmath>

#include "PresetRules.h"
#include "SkinEditor.h"

namespace {

// One parameter set as a host gesture: its default, or x in parameter units.
void gestureSet(juce::RangedAudioParameter* p, bool toDefault, float x) {
    if (p == nullptr)
        return;
    const float v = toDefault ? p->getDefaultValue() : p->convertTo0to1(x);
    p->beginChangeGesture();
    p->setValueNotifyingHost(v);
    p->endChangeGesture();
}

}  // namespace

gv_presets::Preset SkinEditor::currentValues() const {
    auto plain = [this](const char* id) {
        auto* p = proc.apvts.getParameter(id);
        return p != nullptr ? p->convertFrom0to1(p->getValue()) : 0.0f;
    };
    gv_presets::Preset r;
    r.input = plain("input");
    r.output = plain("output");
    r.attack = plain("attack");
    r.release = plain("release");
    r.ratio = static_cast<std::int32_t>(std::lround(plain("ratio")));  // halves away from zero
    r.mix = plain("mix");
    r.hf = plain("hf") >= 0.5f;
    r.punch = plain("punch") >= 0.5f;
    r.scf = plain("scf") >= 0.5f;
    r.scfhz = plain("scfhz");
    r.link = static_cast<std::int32_t>(std::lround(plain("link")));
    return r;
}

void SkinEditor::applyValues(const gv_presets::Preset& p, bool isDefault, bool extOn) {
    auto set = [this, isDefault](const char* id, float x) { gestureSet(proc.apvts.getParameter(id), isDefault, x); };
    set("input", p.input);
    set("output", p.output);
    set("attack", p.attack);
    set("release", p.release);
    set("ratio", static_cast<float>(p.ratio));
    set("mix", p.mix);
    set("hf", p.hf ? 1.0f : 0.0f);
    set("punch", p.punch ? 1.0f : 0.0f);
    set("scf", p.scf ? 1.0f : 0.0f);
    set("scfhz", p.scfhz);
    set("link", static_cast<float>(p.link));
    set("ext", extOn ? 1.0f : 0.0f);
}

bool SkinEditor::matches(const gv_presets::Preset& p, bool isDefault, const UserExt* userExt) const {
    // |normalised value now - target| <= tolerance (normalised); a missing parameter fails.
    auto near = [this, isDefault](const char* id, float x, float tolerance) {
        auto* param = proc.apvts.getParameter(id);
        if (param == nullptr)
            return false;
        const float target = isDefault ? param->getDefaultValue() : param->convertTo0to1(x);
        return std::fabs(param->getValue() - target) <= tolerance;
    };
    const bool extOn = userExt != nullptr && userExt->on;
    return near("input", p.input, 0.0005f) && near("output", p.output, 0.0005f) && near("attack", p.attack, 0.0005f)
           && near("release", p.release, 0.0005f) && near("ratio", static_cast<float>(p.ratio), 0.1f)
           && near("mix", p.mix, 0.0005f) && near("hf", p.hf ? 1.0f : 0.0f, 0.4f)
           && near("punch", p.punch ? 1.0f : 0.0f, 0.4f) && near("scf", p.scf ? 1.0f : 0.0f, 0.4f)
           && (isDefault || !p.scf || near("scfhz", p.scfhz, 0.0005f)) && near("link", static_cast<float>(p.link), 0.4f)
           && near("ext", extOn ? 1.0f : 0.0f, 0.4f)
           // A file without an extdb value does not pin the level.
           && (!extOn || !userExt->hasDb || near("extdb", userExt->db, 0.0005f));
}

void SkinEditor::applyPreset(int index) {
    if (index < 0 || index >= gv_presets::kNumPresets)
        return;
    const gv_presets::Preset& row = gv_presets::kPresets[index];
    applyValues(row, index == 0, false);
    presetIndex = index;
    presetModified = false;
    proc.apvts.state.setProperty("preset", juce::String::fromUTF8(row.name), nullptr);
    proc.apvts.state.setProperty("presetFile", juce::String(), nullptr);
    staticDirty = true;
    repaint();
}

void SkinEditor::stepPreset(int dir) {
    const juce::Array<juce::File> files = userFiles();
    const int n = files.size();
    const int places = gv_presets::kNumPresets + n;

    int place = -1;
    if (presetIndex >= 0) {
        place = presetIndex;
    } else if (presetIndex == -2) {
        for (int k = 0; k < n; ++k)
            if (gv_presets::samePath(files[k].getFullPathName(), userPresetPath, gv_presets::kNamesIgnoreCase)) {
                place = gv_presets::kNumPresets + k;
                break;
            }
    }

    const auto after = [dir, places](int p) { return ((p + dir) % places + places) % places; };
    // Without a place: "Default" going forward, the last place going back.
    int target = place >= 0 ? after(place) : (dir > 0 ? 0 : places - 1);

    // A user file that fails to load (not a preset, too large, gone since the listing) would
    // otherwise block the arrow for good: step on past it in the same direction. A factory
    // preset always loads, so this ends within one round.
    for (int tried = 0; tried < places; ++tried) {
        if (target < gv_presets::kNumPresets) {
            applyPreset(target);
            return;
        }
        if (loadUserPreset(files[target - gv_presets::kNumPresets]))
            return;
        target = after(target);
    }
}

void SkinEditor::readSessionPreset() {
    const juce::ValueTree& state = proc.apvts.state;
    const juce::String name = state.getProperty("preset", juce::String()).toString();
    const juce::String path = state.getProperty("presetFile", juce::String()).toString();

    presetModified = false;
    presetIndex = -1;
    baselineExt = UserExt{};
    baseline = currentValues();

    if (path.isNotEmpty() && gv_presets::isUsablePresetPath(path)) {
        const juce::File file(path);
        if (readPreset(file, baseline, &baselineExt)) {
            presetIndex = -2;
            userPresetPath = file.getFullPathName();
            // A project that names no preset still shows which file it is.
            userPresetName = name.isNotEmpty() ? name : file.getFileNameWithoutExtension();
            return;
        }
    }

    for (int i = 0; i < gv_presets::kNumPresets; ++i)
        if (name == juce::String::fromUTF8(gv_presets::kPresets[i].name)) {
            presetIndex = i;
            break;
        }
}

bool SkinEditor::presetMatches() const {
    if (presetIndex >= 0 && presetIndex < gv_presets::kNumPresets)
        return matches(gv_presets::kPresets[presetIndex], presetIndex == 0, nullptr);
    if (presetIndex == -2)
        return matches(baseline, false, &baselineExt);
    return true;
}
