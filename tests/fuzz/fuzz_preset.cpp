// The user preset reader with arbitrary bytes, as they would come from a file: whatever it
// accepts must hold only finite values inside the ranges the reader promises.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "Parameters.h"
#include "SkinEditor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::processor();  // keeps JUCE alive for the run

    gv_presets::Preset r;
    r.input = r.output = r.attack = r.release = 0.5f;
    r.mix = 100.0f;
    r.scfhz = 200.0f;
    r.link = 1;
    SkinEditor::UserExt x;
    if (!SkinEditor::readPresetData(reinterpret_cast<const char*>(data), size, r, &x))
        return 0;

    namespace params = gravlin::params;
    for (float v : {r.input, r.output, r.attack, r.release, r.mix, r.scfhz, x.db})
        if (!std::isfinite(v))
            std::abort();
    if (r.ratio < 0 || r.ratio > 4 || r.mix < 0.0f || r.mix > 100.0f || r.link < 0 || r.link > 1
        || r.scfhz < params::kScfHzMin || r.scfhz > params::kScfHzMax || x.db < params::kExtDbMin
        || x.db > params::kExtDbMax)
        std::abort();
    return 0;
}
