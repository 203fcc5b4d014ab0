/*
 * Formats a double as text, using the shared tolerance to choose the decimals.
 */
#include "core/numbers.h"

#include <cstdio>

namespace core {

std::string format_number(double v) {
  char buf[64];
  // -1e-10 rounds to negative zero, which would print "-0"; the zero test makes it "0".
  if (same(v, std::round(v)))
    std::snprintf(buf, sizeof buf, "%.0f", std::round(v) == 0 ? 0.0 : std::round(v));
  else
    std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace core
