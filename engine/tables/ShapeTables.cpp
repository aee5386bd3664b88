// Placeholder, replaced by generated output.
#include "Tables.h"
namespace mx4 {
const double kShapeNorm[13] = {};
const double kShapeAll[13] = {};
}  // namespace mx4
