// Placeholder, replaced by tools/gen_sat_table.py output.
#include "Tables.h"
namespace mx4 {
const float kSatK[5][12][11] = {};
const float kDetAll[12][11] = {};
}  // namespace mx4
