// The factory preset table and the record that also carries a snapshot of the current
// parameter values and the values of a user preset file.
#pragma once

#include <cstdint>

namespace gv_presets {

// One preset; all values in parameter units. For a snapshot or a user preset, category and
// name are null.
struct Preset {
    const char* category = nullptr;  // menu category; "" for row 0
    const char* name = nullptr;      // shown in the menu and the preset box
    float input = 0.0f;              // knob positions 0..1
    float output = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    std::int32_t ratio = 0;  // choice index 0..4 (4:1, 8:1, 12:1, 20:1, ALL)
    float mix = 0.0f;        // percent
    bool hf = false;
    bool punch = false;
    bool scf = false;
    float scfhz = 0.0f;     // Hz
    std::int32_t link = 0;  // 0 Unlinked, 1 Linked
};

constexpr int kNumPresets = 56;
// Row 0 is "Default" (its numbers are never read: applying or comparing it uses each
// parameter's own default); rows 1..55 come in eight categories.
extern const Preset kPresets[kNumPresets];

}  // namespace gv_presets
