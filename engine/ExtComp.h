// mx4x::ExtComp: the complete stereo compressor engine.
//
// Three ratio-crossfading models: `linked` compresses both channels with one gain computer,
// `left` and `right` one channel each. The stereo-link switch selects between them:
//
//   state      condition                           runs          heard
//   linked     linkPos >= 1, linkTarget 1          linked        linked
//   unlinked   linkPos <= 0, linkTarget 0          left, right   left, right
//   linking    linkTarget 1, linkPos < 1           all three     blend; linkPos waits
//                                                                linkWait samples, then
//                                                                rises over 50 ms
//   unlinking  linkTarget 0, linkPos > 0           all three     blend; linkPos falls
//              (only after an interrupted linking)
//
// Linking hands the state of the single-channel model with more gain reduction to the
// linked model (which then waits until its decimator is filled with its own output);
// unlinking from fully linked hands the linked model's state to both single-channel models
// at once. A one-channel block always runs `linked`.
//
// Around the models the engine routes the external key, fans the key and HF make-up
// settings out to all six gain cells, and owns the latency-aligned dry path, the dry/wet mix
// and the gain-reduction tap.
//
// prepare (with setParams and setExt before it) runs on the message thread while no audio
// runs and is the only place that allocates; everything else runs on the audio thread and
// never allocates, locks or throws.
#pragma once

#include <cstdint>
#include <vector>

#include "Params.h"
#include "XfComp.h"

namespace mx4x {

class ExtComp {
public:
    ExtComp();

    // --- Parameters, preparation, reset, link state machine (ExtComp.cpp) ---
    void setParams(const mx4::Params& p);
    void setExt(const ExtParams& e);
    // Marks (or unmarks) this engine as a track engine: all six models use the minimum-phase
    // kernels from their next prepare on.
    void setTrackMode(bool on) {
        for (XfComp* x : {&linked, &left, &right}) {
            x->live.trackMode = on;
            x->prev.trackMode = on;
        }
    }
    void prepare(double fs, int maxBlock);
    void reset();
    // Runs the models for one chunk of the block at `offset`, with the stereo-link state
    // machine; the chunk holds the wet signal afterwards.
    void link(float* left, float* right, int n, int offset);

    // --- Block entry, dry path, mix and tap (ExtCompProcess.cpp) ---
    // n samples of one (right null) or two channels in place; keyL/keyR: external key of
    // the same n samples (may be null); tap: n values of gain reduction in dB (may be null).
    void process(float* left, float* right, int n, const float* keyL, const float* keyR, float* tap);
    // Linear gain of the dry signal while bypassed (bypass level match), ramped over 10 ms.
    void setDryGain(double g);
    // Turns the gain trace of the chunk at `offset` into gain reduction in dB.
    void tapDone(int offset, int n, bool linked, bool sides);

    // Engine latency in base-rate samples (that of the linked live model).
    int latency() const { return linked.live.latency; }

    static constexpr double kOutRef = 2.8065210162398406;  // output gain at the default knob

    XfComp linked;
    XfComp left;
    XfComp right;
    ExtParams extParams;
    const float* keyL = nullptr;
    const float* keyR = nullptr;
    double linkPos = 1.0;       // share of `linked` in the output
    double linkTarget = 1.0;    // 1 while link is on
    std::int32_t linkWait = 0;  // samples before linkPos starts to move
    double mixCur = 1.0, mixTarget = 1.0, mixStep = 0.0;
    std::int32_t mixCount = 0;
    std::int32_t dryIdx = 0;
    std::int32_t count50 = 2400;  // max(1, round(0.05 fs))
    mx4::Params params;
    double outRef = kOutRef;
    double outCur = 1.0, outTarget = 1.0, outStep = 0.0;
    double actCur = 1.0, actTarget = 1.0, actStep = 0.0;
    std::int32_t outCount = 0;
    std::int32_t outLen = 2400;
    bool running = false;
    double dryCur = 1.0, dryTarget = 1.0, dryStep = 0.0;
    std::int32_t dryCount = 0;
    std::vector<float> blkL, blkR;              // input copies for left/right during a transition
    std::vector<float> dryL, dryR;              // dry signal of the current chunk
    std::vector<float> dryRingL, dryRingR;      // dry delay rings (engine latency)
    std::vector<float> tapL, tapR;              // per-sample gain of the left/right live models
    std::vector<double> dryFir;                 // track engine: base-rate response of the FIR pair
    std::vector<double> dryFirRev;              // the same reversed (oldest tap first), as run
    std::vector<float> trackRingL, trackRingR;  // track engine: doubled input rings
    std::vector<float> delayL, delayR;          // track engine: latency-delayed input of the chunk
    std::int32_t trackLen = 0;                  // 0 = normal engine
    std::int32_t trackIdx = 0;
    double trackBlend = 1.0;  // share of the filtered dry (track engine)
    float* tap = nullptr;     // gain-reduction tap of the current call
    // The last block had one channel: then `linked` is heard whatever the link switch says,
    // so a ratio change must crossfade there too.
    bool oneChannel = false;

    // The wanted wet share of a mix value: 0..1, a value that is not a number is fully wet.
    static double wetShare(double mix);

private:
    double outputGain(const mx4::Params& p) const;
    int dryRampLen() const;
};

}  // namespace mx4x
