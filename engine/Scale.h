// Knob scales: translations between a knob position 0..1 and the number printed on the
// panel (a dB mark for the level knobs, 1..7 for attack and release).
#pragma once

namespace mx4 {
namespace scale {

// Level in dB (sign ignored: a level is an attenuation) -> knob position 0..1.
double levelPos(double db);
// Knob position -> dB mark (0 or below; minus infinity at the bottom; NaN reads as 0 dB).
double levelMark(double pos);
// Attack knob position -> panel number 1..7.
double attackNum(double pos);
// Panel number -> attack knob position 0..1 (bisection inverse of attackNum).
double attackPos(double num);
// Release knob position -> panel number 1..7 (NaN reads as 1).
double releaseNum(double pos);
// Panel number -> release knob position 0..1 (NaN gives 0).
double releasePos(double num);

}  // namespace scale
}  // namespace mx4
