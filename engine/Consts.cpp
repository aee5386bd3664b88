/*
 * Fills the table of tuning constants and gives access to its slots by name or by number. The
 * constructor lays the defaults over the whole object and then sends each fitted row through set,
 * so a later row wins over an earlier one of the same name. set looks the name up among the plain
 * names first and the indexed families second, and drops a name that neither knows. Reads and
 * writes by slot treat the object as one flat run of doubles, which is why its layout is checked
 * at compile time.
 */
#include "Consts.h"

#include <cstring>
#include <type_traits>

namespace mx4 {

// Trivially copyable is what permits memcpy into and out of the object; standard layout is what
// makes the offsetof checks below well defined.
static_assert(std::is_standard_layout<Consts>::value && std::is_trivially_copyable<Consts>::value,
              "Consts is addressed slot by slot");
static_assert(sizeof(Consts) == Consts::kSlots * sizeof(double), "Consts holds exactly 158 doubles");
// These pin the slot numbers typed by hand in the two tables below. They sample some members only,
// so a reorder between two pinned members also needs the tables changed.
static_assert(offsetof(Consts, lnRho) == 2 * sizeof(double), "slot order");
static_assert(offsetof(Consts, lnRhoAll) == 17 * sizeof(double), "slot order");
static_assert(offsetof(Consts, railDb) == 31 * sizeof(double), "slot order");
static_assert(offsetof(Consts, kA) == 56 * sizeof(double), "slot order");
static_assert(offsetof(Consts, kRall) == 66 * sizeof(double), "slot order");
static_assert(offsetof(Consts, detKpow) == 77 * sizeof(double), "slot order");
static_assert(offsetof(Consts, gapC) == 101 * sizeof(double), "slot order");
static_assert(offsetof(Consts, kZ) == 117 * sizeof(double), "slot order");
static_assert(offsetof(Consts, fadeDb) == 124 * sizeof(double), "slot order");
static_assert(offsetof(Consts, capGrow) == 136 * sizeof(double), "slot order");
static_assert(offsetof(Consts, clipGateDb) == 153 * sizeof(double), "slot order");
static_assert(offsetof(Consts, preSatM) == 156 * sizeof(double), "slot order");

namespace {

struct Scalar {
    const char* name;
    int slot;
};

// Every slot that is addressed by a plain name.
constexpr Scalar kScalars[] = {
    {"v0", 0},          {"dv", 1},          {"idle", 15},        {"idleAll", 16},   {"kneeAll", 30},
    {"tauAmax", 46},    {"tauAmin", 47},    {"gamA", 48},        {"tauRmax", 49},   {"tauRmin", 50},
    {"gamR", 51},       {"dVt", 52},        {"dI0", 53},         {"rMax", 54},      {"asym", 55},
    {"kRall", 66},      {"tauRmaxAll", 67}, {"tauRminAll", 68},  {"gamRAll", 69},   {"tauAmaxAll", 70},
    {"tauAminAll", 71}, {"gamAAll", 72},    {"dVtAll", 73},      {"dI0All", 74},    {"asymAll", 75},
    {"rMaxAll", 76},    {"detKpow", 77},    {"zMaxAll", 78},     {"zSatAll", 79},   {"zThrAll", 80},
    {"zPowAll", 81},    {"tauZ1aAll", 82},  {"tauZ1All", 83},    {"tauZupAll", 84}, {"tauZdnAll", 85},
    {"zrSatAll", 86},   {"tauZrUpAll", 87}, {"tauZrDnAll", 88},  {"kRsAll", 89},    {"kRzAll", 90},
    {"kRz", 91},        {"kZb", 92},        {"zSatN", 93},       {"kapAll", 94},    {"gapScale", 95},
    {"gapT", 96},       {"gapT2", 97},      {"zGapAll", 98},     {"tauPkAll", 99},  {"tauPkUpAll", 100},
    {"tauX", 113},      {"tauY", 114},      {"zGain", 115},      {"tauZ", 116},     {"zGainAll", 122},
    {"zThr", 123},      {"capGrow", 136},   {"clipGateDb", 153},
};

// Member k lives in slot first + k, so "railDb3" is 31 + 3 = 34. Only digits may follow the
// prefix, hence "lnRhoAll3" cannot match the family lnRho.
struct Family {
    const char* prefix;
    int first;
    int size;
};

// Indexed families, tried in this order after the plain names.
constexpr Family kFamilies[] = {
    {"gapC", 101, 12},   {"railDb", 31, 5}, {"preFadeDb", 137, 6}, {"preFadeV", 143, 6}, {"preSatU", 154, 2},
    {"preSatM", 156, 2}, {"clipT", 149, 2}, {"clipN", 151, 2},     {"lnRhoAll", 17, 13}, {"lnRho", 2, 13},
    {"kA", 56, 5},       {"kTz", 61, 5},    {"kZ", 117, 5},        {"a", 36, 5},         {"b", 41, 5},
};

// Index of a family member: prefix followed by one to three digits, no leading zero
// (except "0" itself), below the family size. -1 when the name is no member.
int familyIndex(const char* name, const Family& f) {
    const std::size_t n = std::strlen(f.prefix);
    if (std::strncmp(name, f.prefix, n) != 0)
        return -1;
    const char* digits = name + n;
    // At most three digits keeps value at 999 or below, so the sum cannot overflow.
    const std::size_t len = std::strlen(digits);
    if (len < 1 || len > 3)
        return -1;
    if (digits[0] == '0' && len > 1)
        return -1;
    int value = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
        value = value * 10 + (digits[i] - '0');
    }
    // "lnRho12" gives 12, below the size 13, and ends up in slot 14; "lnRho13" gives -1.
    return value < f.size ? value : -1;
}

int slotOf(const char* name) {
    if (name == nullptr)
        return -1;
    for (const Scalar& s : kScalars)
        if (std::strcmp(name, s.name) == 0)
            return s.slot;
    for (const Family& f : kFamilies) {
        const int k = familyIndex(name, f);
        if (k >= 0)
            return f.first + k;
    }
    return -1;
}

}  // namespace

Consts::Consts() {
    std::memcpy(static_cast<void*>(this), kConstDefaults, sizeof(Consts));
    for (const FittedValue& row : kFitted)
        set(row.name, row.value);
}

void Consts::set(const char* name, double value) {
    const int s = slotOf(name);
    if (s < 0)
        return;
    // s comes from slotOf and lies within the table, so the write stays inside the object.
    // "tauAmax", slot 46, starts at byte 368.
    std::memcpy(reinterpret_cast<unsigned char*>(this) + s * sizeof(double), &value, sizeof(double));
}

double Consts::slot(int i) const {
    double v = 0.0;
    // An index out of range yields 0.0, which a caller cannot tell from a slot that holds zero.
    if (i < 0 || i >= kSlots)
        return v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(this) + i * sizeof(double), sizeof(double));
    return v;
}

std::array<double, Consts::kSlots> Consts::slots() const {
    std::array<double, kSlots> out;
    // Overwrites the whole array, so it needs no initial value. NaN slots come out as NaN, not
    // resolved.
    std::memcpy(out.data(), static_cast<const void*>(this), sizeof(Consts));
    return out;
}

}  // namespace mx4
