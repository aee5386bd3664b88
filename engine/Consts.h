// Named tuning constants of the gain-cell model.
//
// 158 doubles in a fixed slot order (the comment after each member gives its first slot).
// Indexed families are arrays: lnRho[k] is the slot "lnRho<k>". In a slot of the
// all-buttons mode a NaN means "use the single-mode value"; it is resolved where the slot
// is read, never in the table itself.
#pragma once

#include <array>
#include <cstddef>

namespace mx4 {

struct Consts {
    static constexpr int kSlots = 158;

    double v0;            // 0   control voltage of the first gain-law knot
    double dv;            // 1   spacing of the knots
    double lnRho[13];     // 2   knots of the log resistance curve, modes 0-3
    double idle;          // 15  rest control voltage, modes 0-3
    double idleAll;       // 16  rest control voltage, all-buttons mode
    double lnRhoAll[13];  // 17  knots of the all-buttons curve (NaN = lnRho)
    double kneeAll;       // 30  all-buttons normalisation voltage (NaN = idle)
    double railDb[5];     // 31  per mode: rail depth below the rest gain, dB (NaN = no rail)
    double a[5];          // 36  per mode: threshold offset
    double b[5];          // 41  per mode: threshold slope
    double tauAmax;       // 46  attack time constant at attack knob 0, s
    double tauAmin;       // 47  attack time constant at attack knob 1, s
    double gamA;          // 48  attack law exponent
    double tauRmax;       // 49  release time constant, slow end, s
    double tauRmin;       // 50  release time constant, fast end, s
    double gamR;          // 51  release law exponent
    double dVt;           // 52  voltage scale of the attack element
    double dI0;           // 53  current scale of the attack element
    double rMax;          // 54  series limit of the attack element (0 = none)
    double asym;          // 55  rectifier asymmetry
    double kA[5];         // 56  per mode: attack time multiplier
    double kTz[5];        // 61  per mode: z time constant multiplier (modes 0-3)
    double kRall;         // 66  release time multiplier, all-buttons mode
    double tauRmaxAll;    // 67  all-buttons release law (NaN selects the single-mode law)
    double tauRminAll;    // 68
    double gamRAll;       // 69
    double tauAmaxAll;    // 70  all-buttons attack law (each NaN falls back on its own)
    double tauAminAll;    // 71
    double gamAAll;       // 72
    double dVtAll;        // 73
    double dI0All;        // 74
    double asymAll;       // 75
    double rMaxAll;       // 76
    double detKpow;       // 77  exponent of the detector gain, modes 0-3
    double zMaxAll;       // 78  weight of z in the threshold, all-buttons mode
    double zSatAll;       // 79  drive scale of s1
    double zThrAll;       // 80  drive threshold of s1
    double zPowAll;       // 81  drive exponent of s1
    double tauZ1aAll;     // 82  rise time of s1, s
    double tauZ1All;      // 83  fall time of s1, s
    double tauZupAll;     // 84  rise time of z, all-buttons mode
    double tauZdnAll;     // 85  fall time of z, all-buttons mode
    double zrSatAll;      // 86  saturation constant of the drive of s2
    double tauZrUpAll;    // 87  rise time of s2
    double tauZrDnAll;    // 88  fall time of s2
    double kRsAll;        // 89  release slowing by z, all-buttons mode
    double kRzAll;        // 90  release slowing by s2, all-buttons mode
    double kRz;           // 91  release slowing by z, modes 0-3
    double kZb;           // 92  weight of z in the threshold, modes 0-3
    double zSatN;         // 93  saturation constant of the drive of z, modes 0-3 (0 = linear)
    double kapAll;        // 94  scale of the threshold's voltage term, all-buttons mode
    double gapScale;      // 95  scale of the gap rate
    double gapT;          // 96  gap threshold at the law's maximum gain
    double gapT2;         // 97  gap threshold once the gain has fallen to 1
    double zGapAll;       // 98  weight of z in the gap threshold
    double tauPkAll;      // 99  fall time of the gap peak follower, s
    double tauPkUpAll;    // 100 rise time of the gap peak follower (0 = instant)
    double gapC[12];      // 101 gap time scale in ms at the 12 attack breakpoints
    double tauX;          // 113 coupling time of slowX, modes 0-3 (<= 0 = off)
    double tauY;          // 114 follow time of slowX
    double zGain;         // 115 gain of the drive of z, modes 0-3
    double tauZ;          // 116 time constant of z, modes 0-3
    double kZ[5];         // 117 per mode: multiplier of the drive of z
    double zGainAll;      // 122 kept and settable; unused by the model
    double zThr;          // 123 kept and settable; unused by the model
    double fadeDb[6];     // 124 fixed fade curve: breakpoints in dB (not settable by name)
    double fadeV[6];      // 130 fixed fade curve: distortion factors (not settable by name)
    double capGrow;       // 136 growth of the output limits as the fade factor falls
    double preFadeDb[6];  // 137 pre-saturation fade breakpoints, dB below the rest gain
    double preFadeV[6];   // 143 pre-saturation factors at those breakpoints
    double clipT[2];      // 149 clip level: [0] modes 0-3, [1] all-buttons mode
    double clipN[2];      // 151 clip knee exponent, same split
    double clipGateDb;    // 153 how far above the rail gain (dB) the clip starts to blend in
    double preSatU[2];    // 154 pre-saturation level, same split (NaN or <= 0 = off)
    double preSatM[2];    // 156 pre-saturation knee exponent, same split

    // All defaults, then the fitted values of kFitted applied through set() in table order.
    Consts();

    // Stores value in the slot called name ("tauAmax", "lnRho3", ...). Names that match
    // nothing, and family indices that are out of range, have a leading zero, have more
    // than three digits or are missing, are ignored.
    void set(const char* name, double value);

    // Slot i (0..157) by number.
    double slot(int i) const;
    // All slots in order.
    std::array<double, kSlots> slots() const;
};

// One fitted tuning value: a slot name and the value set over the default.
struct FittedValue {
    const char* name;
    double value;
};

constexpr int kFittedCount = 110;
extern const FittedValue kFitted[kFittedCount];

// Built-in defaults of the 158 slots, in slot order, and the slot names ("" for the
// twelve slots of the fixed fade curve, which no name reaches).
extern const double kConstDefaults[Consts::kSlots];
extern const char* const kConstNames[Consts::kSlots];

}  // namespace mx4
