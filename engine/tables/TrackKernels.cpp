// Placeholder, replaced by tools/gen_track_kernels.py output.
#include "Tables.h"
namespace mx4track {
const double k1[75] = {};
const double k2[88] = {};
const double k4[200] = {};
}  // namespace mx4track
