#pragma once
// How the program compares its numbers: every value is a double, and values
// within a small tolerance count as equal, so values stepped by 0.01 or 0.005
// stop exactly at their bounds.

#include <cmath>
#include <string>

namespace core {

inline constexpr double kTolerance = 1e-9;

// a and b are the same value.
inline bool same(double a, double b) { return std::fabs(a - b) <= kTolerance; }
// v lies above (below) bound by more than the tolerance.
inline bool above(double v, double bound) { return v > bound + kTolerance; }
inline bool below(double v, double bound) { return v < bound - kTolerance; }
// The whole-number part of v, with v a hair below a whole number counting as it.
inline double whole_part(double v) { return std::floor(v + kTolerance); }

// A number as drawn text shows it: no decimals when whole, else two.
std::string format_number(double v);

}  // namespace core
