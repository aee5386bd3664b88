// Placeholder, replaced by tools/gen_level_tables.py output.
#include "Tables.h"
namespace mx4 {
const float kInDb[201] = {};
const float kOutDb[201] = {};
}  // namespace mx4
