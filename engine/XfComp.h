// mx4x::XfComp: click-free change of the ratio mode.
//
// Two complete gain-cell models: `live` always carries the newest parameters and is the one
// heard; when the ratio mode changes while audio runs, `prev` becomes an exact copy of the
// live model's running state but keeps the old mode. For a short wait (the live model's ring
// length, so the new mode's output has filled the decimator) only `prev` is heard, then the
// output moves from `prev` to `live` along a fifth-order smoothstep over 5 ms. Every other
// parameter change goes straight to the models, which ramp it themselves.
//
//   state      condition                    heard
//   steady     fadeLeft == 0                live
//   waiting    fadeLeft > fadeLen           prev
//   blending   1 <= fadeLeft <= fadeLen     smoothstep mix of live and prev
//
// All operations run on the audio thread, or on the message thread while no audio runs;
// only prepare allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "Comp.h"
#include "Params.h"

namespace mx4x {

class XfComp {
public:
    XfComp();

    // Knob parameters; a ratio-mode change starts (or queues) a crossfade when allowFade
    // and the models run, otherwise it switches the live model at once.
    void setParams(const mx4::Params& p, bool allowFade);
    // Starts a crossfade from the present mode toward p.
    void startFade(const mx4::Params& p);
    // n samples in place; right null = one channel.
    void process(float* left, float* right, int n);
    // One channel of a and one of b, the same as a.process(aIo, nullptr, n) followed by
    // b.process(bIo, nullptr, n); outside crossfades the two live models run in lockstep.
    static void processPair(XfComp& a, float* aIo, XfComp& b, float* bIo, int n);
    // Parameters, crossfade state and the control state of both models of src.
    void takeControl(const XfComp& src);
    // Channel state (rings and filters) of channel from of src into channel to.
    void takeChannel(const XfComp& src, int from, int to);
    void setKey(const mx4::Comp::KeyParams& k);
    void setHf(bool on);
    void prepare(double fs, int maxBlock);
    void reset();

    // The part of a model's state that hands over control: ring positions, last mode,
    // running flag, every ramp, the model state and the HF history.
    static void copyControl(mx4::Comp& dst, const mx4::Comp& src);
    // Switches the HF make-up of one model (jumps while idle; seeds the history when
    // switched on while running).
    static void setHfOf(mx4::Comp& comp, bool on);

    mx4::Comp live;
    mx4::Comp prev;
    float* trace = nullptr;     // gain trace of the live model for the next process call
    mx4::Params params;         // last given to live
    mx4::Params prevParams;     // last given to prev
    mx4::Params pendingParams;  // newest set received during a crossfade
    bool running = false;
    bool pending = false;         // a ratio change waits for the end of the crossfade
    std::int32_t fadeLeft = 0;    // samples left in the crossfade; 0 = none
    std::int32_t fadeWait = 0;    // 2 * firHalf + 2 of the live model
    std::int32_t fadeLen = 240;   // max(1, round(0.005 * fs))
    const float* keyL = nullptr;  // external key of the next process call
    const float* keyR = nullptr;
    std::vector<float> bufL, bufR;  // input copies that prev processes during a crossfade
};

}  // namespace mx4x
