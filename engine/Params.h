// Plain value types that carry knob and switch settings into the engine.
#pragma once

#include <cstdint>

namespace mx4 {

// Knob side of one engine: the processor fills one per block.
struct Params {
    double input = 0.199982;    // input knob position 0..1 (gain through kInDb)
    double output = 0.625916;   // output knob position 0..1 (gain through kOutDb)
    double attack = 0.5;        // attack knob position 0..1
    double release = 0.665955;  // release knob position 0..1
    std::int32_t ratio = 0;     // 0 = 4:1, 1 = 8:1, 2 = 12:1, 3 = 20:1, 4 = all buttons (clamped to 0..4)
    bool active = true;         // false = soft bypass to the latency-aligned dry signal
};

inline bool operator==(const Params& a, const Params& b) {
    return a.input == b.input && a.output == b.output && a.attack == b.attack && a.release == b.release
           && a.ratio == b.ratio && a.active == b.active;
}
inline bool operator!=(const Params& a, const Params& b) {
    return !(a == b);
}

// The ratio mode a parameter set selects: ratio limited to 0..4.
inline int ratioMode(std::int32_t ratio) {
    return ratio < 0 ? 0 : (ratio > 4 ? 4 : ratio);
}

}  // namespace mx4

namespace mx4x {

// Extension side: stereo link, dry/wet, key path and HF make-up.
struct ExtParams {
    bool link = true;    // stereo link on
    double mix = 1.0;    // wet share 0..1
    double scHz = 0.0;   // sidechain high-pass in Hz; 0 = off
    bool punch = false;  // sidechain punch emphasis
    bool ext = false;    // key from the external sidechain input
    double extDb = 0.0;  // external key level in dB
    bool hf = false;     // HF make-up
};

inline bool operator==(const ExtParams& a, const ExtParams& b) {
    return a.link == b.link && a.mix == b.mix && a.scHz == b.scHz && a.punch == b.punch && a.ext == b.ext
           && a.extDb == b.extDb && a.hf == b.hf;
}
inline bool operator!=(const ExtParams& a, const ExtParams& b) {
    return !(a == b);
}

}  // namespace mx4x
