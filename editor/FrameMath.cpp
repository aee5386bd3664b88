// The frame step's and meter face's decisions as plain functions.
#include "FrameMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "SkinLayout.h"

namespace gv_frame {

// Computes one frame's timing, scrolling, measurements and needle motion from arguments alone;
// whatever persists between frames belongs to the caller and is passed in by reference or pointer.
// SkinEditor::frame takes the time step first, because the scroll and the needle both advance by
// it. History entries have an absolute index a, stored at a % kHistLen, and the write index is the
// next slot to fill. Gain reduction is negative, so the deepest value is the minimum.
bool vblankRunsFrame(double ts, double lastFrameTs) {
    return !(lastFrameTs > 0.0 && ts > lastFrameTs && ts - lastFrameTs < kMinFrameGap);
}

bool timerRunsFrame(double now, double lastVBlank) {
    return now - lastVBlank > kTimerTakeover;
}

double frameDt(double ts, double now, double lastFrameTs, double lastFrameNow) {
    double dt = 1.0 / 60.0;
    if (lastFrameTs > 0.0) {
        const double d = ts - lastFrameTs;
        // A frame clock that stands still, runs backwards or jumps by 0.25 s or more is replaced
        // by the monotonic difference, which the cap below still limits to 0.1 s.
        dt = (d > 0.0 && d < 0.25) ? d : now - lastFrameNow;
    }
    // Written so that a NaN step becomes 0.
    return dt > 0.1 ? 0.1 : (dt > 0.0 ? dt : 0.0);
}

void followScroll(double& burst, double& scrollPos, std::int64_t histTotal, int n, double dt) {
    // A larger arrival raises burst at once, while the decay has a 2 s time constant, so the lag
    // stays long enough for the next big batch.
    burst = std::max(burst * std::exp(-0.5 * dt), (double) n);
    // For 12 points per frame the lag is 1.5 * 12 + 6 = 24 points; the upper limit of 187.5 is
    // 0.25 s of history.
    const double lag = juce::jlimit(15.0, 187.5, 1.5 * burst + 6.0);
    const double total = (double) histTotal;
    const double target = total - lag;
    const double predicted = scrollPos + kPointsPerSecond * dt;
    const double err = target - predicted;
    if (std::abs(err) > 375.0)
        scrollPos = std::min(total, target);
    else
        scrollPos = std::min(total, predicted + err * std::min(1.5 * dt, 1.0));
}

float newestLow(const SkinEditor::HistPoint* ring, int write, int window) {
    float low = 0.0f;
    int i = ((write % kHistLen) + kHistLen) % kHistLen;
    for (int k = 0; k < window; ++k) {
        // Steps back before reading, because the slot at the write index is not the newest entry;
        // 0 wraps to kHistLen - 1.
        i = (i == 0 ? kHistLen : i) - 1;
        low = std::min(low, ring[i].grDb);
    }
    return low;
}

void historyStats(const SkinEditor::HistPoint* ring, std::int64_t histTotal, std::int64_t from, std::int64_t to,
                  float& low, float& mean) {
    // Entries older than the last kHistLen have been overwritten, and indices below 0 never
    // existed.
    const std::int64_t lo = std::max(from, std::max<std::int64_t>(0, histTotal - kHistLen));
    const std::int64_t hi = std::min(to, histTotal);
    low = 0.0f;
    mean = 0.0f;
    if (hi <= lo)
        return;
    float l = 0.0f;
    // Summed in double so that thousands of small float values do not lose precision.
    double sum = 0.0;
    int i = (int) (lo % kHistLen);
    for (std::int64_t a = lo; a < hi; ++a) {
        const float g = ring[i].grDb;
        l = std::min(l, g);
        sum += g;
        if (++i == kHistLen)
            i = 0;
    }
    low = l;
    mean = (float) (sum / (double) (hi - lo));
}

float capturePeak(const float* wave, int len) {
    float peak = 0.0f;
    for (int i = 0; i < len; ++i)
        peak = std::max(peak, std::abs(wave[i]));
    return peak;
}

bool replacesPending(int pendingCount, float pendingPeak, float peak) {
    // The count test lets a silent capture become pending, since a peak of 0 is not above a
    // pending peak of 0.
    return pendingCount == 0 || peak > pendingPeak;
}

bool showDue(bool hold, int pendingCount, int shownCount, double frameNow, double lastShown) {
    // The first capture does not wait for the interval, as nothing is on screen yet.
    return !hold && pendingCount > 0 && (shownCount == 0 || frameNow - lastShown >= kShowInterval);
}

namespace {
// Interpolated index of the first sample after k that reaches `level` (count - 1 for none).
float crossing(const float* gr, int count, int k, float level) {
    for (int i = k + 1; i < count; ++i) {
        if (gr[i] <= level) {
            // Interpolates between the two samples around the level: -0.5 then -1.5 with level -1
            // gives i - 0.5. The test also keeps the divisor above zero.
            if (gr[i - 1] > gr[i])
                return (float) (i - 1) + (gr[i - 1] - level) / (gr[i - 1] - gr[i]);
            return (float) i;
        }
    }
    return (float) (count - 1);
}
}  // namespace

float measureRise(const float* grDb, int count, int pre, float sampleRate, SkinEditor::RiseInfo& rise) {
    rise = SkinEditor::RiseInfo{};
    // rise was reset above, so returning here leaves it invalid instead of keeping the previous
    // capture's result.
    if (count < 4 || pre <= 0 || pre >= count)
        return 0.0f;
    float top = grDb[0];
    int k = 0;
    for (int i = 1; i <= pre; ++i) {
        if (grDb[i] >= top) {  // ties go to the later index
            top = grDb[i];
            k = i;
        }
    }
    // The search for the deepest point starts at the top just found, so an earlier dip before it
    // is ignored.
    float deep = grDb[k];
    for (int i = k + 1; i < count; ++i)
        deep = std::min(deep, grDb[i]);
    // Stored before the depth test, because the reference text shows deep even when no rise time
    // is valid.
    rise.top = top;
    rise.deep = deep;
    if (deep - top > -0.5f)
        return 0.0f;
    // With top -1 and deep -11 the two levels are -2 and -10.
    const float level10 = top + 0.1f * (deep - top);
    const float level90 = top + 0.9f * (deep - top);
    rise.t10 = crossing(grDb, count, k, level10);
    rise.t90 = crossing(grDb, count, k, level90);
    rise.valid = true;
    return riseMs(rise, sampleRate);
}

float riseMs(const SkinEditor::RiseInfo& rise, float sampleRate) {
    // t10 and t90 are fractional sample indices, so a difference of 48 at 48 kHz is 1 ms.
    return (rise.t90 - rise.t10) / sampleRate * 1000.0f;
}

float newestMedian(const std::array<float, 8>& ring, int count, int next) {
    count = juce::jlimit(0, 8, count);
    if (count == 0)
        return 0.0f;
    std::array<float, 8> v{};
    int i = ((next % 8) + 8) % 8;
    for (int k = 0; k < count; ++k) {
        // Adding 7 modulo 8 goes back one slot: next 2 with count 3 reads slots 1, 0 and 7.
        i = (i + 7) % 8;
        v[(std::size_t) k] = ring[(std::size_t) i];
    }
    // Sorts only the copied part, so the zeros filling the rest of v cannot shift the median; the
    // ring keeps its order.
    std::sort(v.begin(), v.begin() + count);
    const int m = count / 2;
    if ((count & 1) != 0)
        return v[(std::size_t) m];
    return (v[(std::size_t)(m - 1)] + v[(std::size_t) m]) * 0.5f;
}

// The position in this list sets a parameter's weight in signature(), and settingsSig fills its
// raw values in the same order.
const char* const kSigIds[kSigParams] = {"input", "output", "attack", "release", "ratio", "link", "mix",
                                         "hf",    "punch",  "scf",    "scfhz",   "ext",   "extdb"};

float signature(const float* raw) {
    float sig = 0.0f;
    float w = 1.0f;
    for (int i = 0; i < kSigParams; ++i) {
        sig += raw[i] * w;
        // Unequal weights make the sum react when two parameters swap values, which a plain sum
        // would miss.
        w *= 1.37f;
    }
    return sig;
}

bool signatureChanged(float sig, float lastSig) {
    return !(sig == lastSig);
}

bool takesReference(double frameNow, double lastSigChange, int shownCount) {
    // Must be asked before the caller moves lastSigChange to the current frame, or the quiet time
    // would be 0.
    return frameNow - lastSigChange > kReferenceQuiet && shownCount > 1;
}

int spanFromProperty(const juce::var& v) {
    const int span = (int) v;
    return (span == 5 || span == 20) ? span : 10;
}

bool outputLevel(std::uint64_t wordL, std::uint64_t wordR, float& level) {
    const float sumL = GravlinProcessor::meterSum(wordL), countL = GravlinProcessor::meterCount(wordL);
    // The comparison with FLT_MAX rejects infinities and also NaN, for which it is false.
    if (!(countL > 0.0f && std::abs(sumL) <= FLT_MAX))
        return false;
    const float sumR = GravlinProcessor::meterSum(wordR), countR = GravlinProcessor::meterCount(wordR);
    // A right channel without usable samples counts as 0, so the left mean alone sets the level.
    const float right = (countR > 0.0f && std::abs(sumR) <= FLT_MAX) ? sumR / countR : 0.0f;
    level = std::max(right, sumL / countL);
    return true;
}

double meterTargetFor(int meterMode, float grNowDb, float outLevel) {
    if (meterMode == 0) {
        const double g = grNowDb;
        // The scale is linear in amplitude with 1 at +3 dB: -6 dB of reduction gives about 0.355,
        // and no reduction rests on the 0 dB mark at about 0.708.
        return g < 0.0 ? std::pow(10.0, (g - 3.0) / 20.0) : std::pow(10.0, -0.15);
    }
    const double b = (double) outLevel * 1.1107;
    // Silence has no finite decibel value, so the target is the scale's zero.
    if (b <= 1.0e-9)
        return 0.0;
    // In mode 1, b of 0.1 is -20 + 18 = -2 dB, a target of about 0.562.
    const double level = 20.0 * std::log10(b) + (meterMode == 1 ? 18.0 : 14.0);
    return std::pow(10.0, (level - 3.0) / 20.0);
}

double dbToScale(double db) {
    return std::pow(10.0, (db - 3.0) / 20.0);
}

double scaleAngle(double x) {
    return x * kMeterSpan - kMeterHalf;
}

double needleAngle(double x) {
    if (x < kNeedleLow)
        return -0.8948652;
    if (x > kNeedleHigh)
        return 0.9637010;
    return scaleAngle(x);
}

void stepNeedle(double& x, double& v, double target, double dt) {
    // Finite motion is left untouched here; if the state is broken too, there is no target to
    // restart on, so the needle rests at the low stop.
    if (!std::isfinite(target)) {
        if (!std::isfinite(x) || !std::isfinite(v)) {
            x = kNeedleLow;
            v = 0.0;
        }
        return;
    }
    if (!std::isfinite(x) || !std::isfinite(v)) {
        x = juce::jlimit(kNeedleLow, kNeedleHigh, target);
        v = 0.0;
    }
    // A 1/60 s frame takes 17 steps of about 0.98 ms; the minimum of one avoids dividing by zero
    // when dt is 0.
    const int m = std::max(1, (int) std::ceil(dt / 0.001));
    const double h = dt / m;
    for (int i = 0; i < m; ++i) {
        // Velocity is updated first and then moves the position, an order that keeps the spring
        // stabler than using the old velocity.
        v += ((target - x) * 172.291876 - v * 21.0199764) * h;
        x += v * h;
        if (x < kNeedleLow) {
            x = kNeedleLow;
            // Drops only the speed into the stop, so the needle can leave it at once.
            v = std::max(v, 0.0);
        } else if (x > kNeedleHigh) {
            x = kNeedleHigh;
            v = std::min(v, 0.0);
        }
    }
    if (!std::isfinite(x) || !std::isfinite(v)) {  // a target so far off that the step overflowed
        x = juce::jlimit(kNeedleLow, kNeedleHigh, target);
        v = 0.0;
    }
}

juce::String signedDb(float db) {
    // Smaller reductions would round to zero and read as minus 0.0. The number is negated because
    // the sign is added as text.
    if (db < -0.05f)
        return kMinus + juce::String(-(double) db, 1);
    return "0.0";
}

juce::String matchText(bool valid, float matchDb) {
    if (!valid)
        return "play to learn";
    const juce::String number = matchDb >= 0.05f ? "+" + juce::String((double) matchDb, 1) : signedDb(matchDb);
    return "bypass " + number + " dB";
}

int matchKeyFor(bool buttonOn, bool valid, float matchDb) {
    if (!buttonOn)
        return kMatchKeyOff;
    if (!valid)
        return kMatchKeyNoResult;
    // Counts tenths of a dB like the readout, so 2.34 gives 23 and changes below the shown digit
    // cause no repaint.
    return juce::roundToInt(matchDb * 10.0f);
}

juce::Rectangle<int> marginRect(juce::Rectangle<float> panel, float s) {
    // The origin moves out by 2 and the size grows by 4, covering both sides: x 100 and width 40
    // at scale 0.5 become 48 and 24.
    return {juce::roundToInt(panel.getX() * s - 2.0f), juce::roundToInt(panel.getY() * s - 2.0f),
            juce::roundToInt(std::max(0.0f, panel.getWidth() * s + 4.0f)),
            juce::roundToInt(std::max(0.0f, panel.getHeight() * s + 4.0f))};
}

juce::Rectangle<int> drawerArea(float s) {
    return {juce::roundToInt(0.0f * s), juce::roundToInt((float) kPanelH * s), juce::roundToInt((float) kPanelW * s),
            juce::roundToInt((float) kDrawerH * s)};
}

int nativeRepaintAreas(int editorW, int editorH, juce::Rectangle<float> meterRect, bool drawerOpen, bool whole,
                       std::array<juce::Rectangle<int>, 3>& out) {
    // The scale comes from the width alone. Entries of out past the returned count are not
    // written.
    const float s = (float) editorW / (float) kPanelW;
    int n = 0;
    out[(std::size_t) n++] = marginRect(meterRect, s);
    if (drawerOpen)
        out[(std::size_t) n++] = drawerArea(s);
    if (whole)
        out[(std::size_t) n++] = {0, 0, editorW, editorH};
    return n;
}

juce::Rectangle<float> toPeerUnits(juce::Rectangle<float> r, float topW, float topH, float peerW, float peerH) {
    // Without a positive size there is no ratio to apply, so the rectangle passes through
    // unchanged.
    if (!(topW > 0.0f && topH > 0.0f))
        return r;
    const float fx = peerW / topW, fy = peerH / topH;
    return {r.getX() * fx, r.getY() * fy, r.getWidth() * fx, r.getHeight() * fy};
}

}  // namespace gv_frame
