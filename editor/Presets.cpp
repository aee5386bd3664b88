// The factory preset table. Each decimal below is exactly the float the parameter stores.
#include "Presets.h"

#include "Parameters.h"

namespace gv_presets {

namespace params = gravlin::params;

// category, name, input, output, attack, release, ratio, mix, hf, punch, scf, scfhz, link
const Preset kPresets[kNumPresets] = {
    // Row 0 stands for each parameter's own default; its numbers are never read.
    {"", "Default", params::kInputDefault, params::kOutputDefault, params::kAttackDefault, params::kReleaseDefault, 0,
     params::kMixDefault, false, false, false, params::kScfHzDefault, 1},
    // Drums
    {"Drums", "Kick Punch", 0.2138f, 0.67509f, 0.33556f, 0.83333f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Drums", "Kick Tight", 0.24825f, 0.62245f, 0.66557f, 1.0f, 1, 100.0f, false, false, false, 200.0f, 1},
    {"Drums", "Kick Smash Parallel", 0.41573f, 0.59853f, 0.50002f, 1.0f, 4, 40.0f, false, false, false, 200.0f, 1},
    {"Drums", "Snare Crack", 0.24155f, 0.63585f, 0.17216f, 1.0f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Drums", "Snare Fat", 0.30376f, 0.61288f, 0.50002f, 0.83333f, 1, 100.0f, false, false, false, 200.0f, 1},
    {"Drums", "Snare Smash Parallel", 0.46646f, 0.5679f, 0.33556f, 1.0f, 4, 35.0f, false, false, false, 200.0f, 1},
    {"Drums", "Toms Sustain", 0.19274f, 0.74687f, 0.33556f, 0.66667f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Drums", "Hi-Hat Control", 0.24442f, 0.61384f, 0.83222f, 0.83333f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Drums", "Overheads Glue", 0.22241f, 0.63298f, 0.17216f, 0.66667f, 0, 100.0f, true, false, false, 200.0f, 1},
    {"Drums", "Room All Buttons", 0.45976f, 0.53536f, 0.50002f, 1.0f, 4, 100.0f, false, false, false, 200.0f, 1},
    {"Drums", "Room Crush Parallel", 0.54972f, 0.58991f, 0.83222f, 1.0f, 4, 30.0f, false, false, false, 200.0f, 1},
    {"Drums", "Drum Bus Glue", 0.2205f, 0.65882f, 0.17216f, 0.66667f, 0, 100.0f, false, false, true, 100.0f, 1},
    {"Drums", "Drum Bus NY Parallel", 0.40616f, 0.59948f, 0.33556f, 1.0f, 4, 35.0f, false, false, false, 200.0f, 1},
    {"Drums", "Percussion Even", 0.23103f, 0.65308f, 0.66557f, 0.83333f, 1, 100.0f, false, false, false, 200.0f, 1},
    // Vocals
    {"Vocals", "Vocal Smooth", 0.20901f, 0.71241f, 0.33556f, 0.66667f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Vocals", "Vocal Upfront", 0.24634f, 0.65116f, 0.50002f, 0.83333f, 1, 100.0f, true, false, false, 200.0f, 1},
    {"Vocals", "Vocal Pop Air", 0.20806f, 0.70571f, 0.33556f, 0.83333f, 0, 100.0f, true, false, true, 120.0f, 1},
    {"Vocals", "Vocal Rock", 0.3363f, 0.64829f, 0.66557f, 1.0f, 1, 100.0f, false, false, false, 200.0f, 1},
    {"Vocals", "Vocal Rap", 0.25208f, 0.66265f, 0.50002f, 0.83333f, 2, 100.0f, false, false, true, 100.0f, 1},
    {"Vocals", "Vocal Backing", 0.17743f, 0.75548f, 0.33556f, 0.66667f, 0, 100.0f, false, false, true, 150.0f, 1},
    {"Vocals", "Vocal Peak Catcher", 0.22624f, 0.63681f, 1.0f, 1.0f, 3, 100.0f, false, false, false, 200.0f, 1},
    {"Vocals", "Vocal Parallel Thick", 0.39563f, 0.60427f, 0.33556f, 0.83333f, 4, 40.0f, false, false, false, 200.0f,
     1},
    {"Vocals", "Spoken Word", 0.18222f, 0.75165f, 0.17216f, 0.5f, 0, 100.0f, false, false, true, 120.0f, 1},
    {"Vocals", "Podcast Leveler", 0.21763f, 0.70763f, 0.33556f, 0.33333f, 1, 100.0f, false, false, true, 120.0f, 1},
    // Bass
    {"Bass", "Bass DI Even", 0.22911f, 0.68083f, 0.33556f, 0.33333f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Bass", "Bass Fingerstyle", 0.21858f, 0.68562f, 0.17216f, 0.5f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Bass", "Bass Rock Pick", 0.2894f, 0.63585f, 0.66557f, 0.66667f, 1, 100.0f, false, false, false, 200.0f, 1},
    {"Bass", "Bass Slap Control", 0.18892f, 0.72581f, 1.0f, 0.83333f, 2, 100.0f, false, false, false, 200.0f, 1},
    {"Bass", "Bass Upright", 0.20806f, 0.69519f, 0.17216f, 0.33333f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Bass", "Synth Bass Tight", 0.27218f, 0.62724f, 0.83222f, 0.83333f, 1, 100.0f, false, false, false, 200.0f, 1},
    {"Bass", "Bass Growl Parallel", 0.40329f, 0.60331f, 0.33556f, 0.5f, 4, 50.0f, false, false, false, 200.0f, 1},
    // Guitars
    {"Guitars", "Acoustic Strum", 0.2004f, 0.71146f, 0.33556f, 0.66667f, 0, 100.0f, false, false, true, 120.0f, 1},
    {"Guitars", "Acoustic Fingerpicked", 0.16595f, 0.74782f, 0.17216f, 0.5f, 0, 100.0f, true, false, false, 200.0f, 1},
    {"Guitars", "Acoustic Pop Sheen", 0.24155f, 0.64446f, 0.50002f, 0.83333f, 1, 100.0f, true, false, true, 120.0f, 1},
    {"Guitars", "Electric Rhythm", 0.21284f, 0.68179f, 0.33556f, 0.66667f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Guitars", "Electric Clean Funk", 0.27792f, 0.61288f, 0.83222f, 0.83333f, 1, 100.0f, false, false, false, 200.0f,
     1},
    {"Guitars", "Electric Lead Sustain", 0.34683f, 0.63489f, 0.50002f, 0.33333f, 1, 100.0f, false, false, false, 200.0f,
     1},
    {"Guitars", "Electric Country Snap", 0.3363f, 0.58991f, 0.83222f, 1.0f, 2, 100.0f, false, false, false, 200.0f, 1},
    // Keys & Synths
    {"Keys & Synths", "Piano Natural", 0.20423f, 0.69423f, 0.17216f, 0.5f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Keys & Synths", "Piano Pop Bright", 0.26644f, 0.62437f, 0.50002f, 0.83333f, 1, 100.0f, true, false, false, 200.0f,
     1},
    {"Keys & Synths", "Electric Piano", 0.21476f, 0.6837f, 0.33556f, 0.66667f, 0, 100.0f, false, false, false, 200.0f,
     1},
    {"Keys & Synths", "Organ", 0.15733f, 0.74687f, 0.33556f, 0.5f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"Keys & Synths", "Synth Pad Smooth", 0.15542f, 0.74974f, 0.17216f, 0.16667f, 0, 100.0f, false, false, false,
     200.0f, 1},
    {"Keys & Synths", "Synth Lead Punch", 0.23581f, 0.66839f, 0.66557f, 0.83333f, 1, 100.0f, false, false, false,
     200.0f, 1},
    // Brass, Strings & Winds
    {"Brass, Strings & Winds", "Brass Section", 0.22433f, 0.69327f, 0.50002f, 0.83333f, 0, 100.0f, false, false, false,
     200.0f, 1},
    {"Brass, Strings & Winds", "Sax", 0.20901f, 0.71241f, 0.33556f, 0.66667f, 0, 100.0f, false, false, false, 200.0f,
     1},
    {"Brass, Strings & Winds", "Strings Gentle", 0.1937f, 0.70284f, 0.0f, 0.33333f, 0, 100.0f, false, false, false,
     200.0f, 1},
    // Bus & Mix
    {"Bus & Mix", "Mix Bus Parallel Punch", 0.25495f, 0.62437f, 0.33556f, 1.0f, 4, 20.0f, false, false, true, 80.0f, 1},
    {"Bus & Mix", "Mix Bus Peak Control", 0.18222f, 0.71337f, 1.0f, 1.0f, 3, 100.0f, false, false, true, 100.0f, 1},
    {"Bus & Mix", "Stereo Bus Glue", 0.04632f, 0.85979f, 0.0f, 0.33333f, 0, 100.0f, false, false, false, 200.0f, 1},
    // FX & Utility
    {"FX & Utility", "All Buttons Crush", 0.53345f, 0.54015f, 1.0f, 1.0f, 4, 100.0f, false, false, false, 200.0f, 1},
    {"FX & Utility", "Pumping Drums", 0.40233f, 0.61575f, 0.83222f, 0.5f, 3, 100.0f, false, false, false, 200.0f, 1},
    {"FX & Utility", "Lo-Fi Grit", 0.53536f, 0.42339f, 0.66557f, 0.83333f, 4, 100.0f, false, false, true, 300.0f, 1},
    {"FX & Utility", "Gentle Leveler", 0.187f, 0.73155f, 0.0f, 0.0f, 0, 100.0f, false, false, false, 200.0f, 1},
    {"FX & Utility", "Brickwall 20:1", 0.19944f, 0.70954f, 1.0f, 0.83333f, 3, 100.0f, false, false, false, 200.0f, 1},
};

}  // namespace gv_presets
