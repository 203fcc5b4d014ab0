#pragma once
// The counters that number the user's files between runs (the colorizer's two
// and the sketch's) live in small text files, each holding one whole number
// from 0 to kCounterLimit written as digits. A file that holds anything else
// is a lost counter: the numbering goes on from the next number whose file is
// free, so no earlier picture is ever written over.

#include <string>

namespace core {

// The largest counter: nine digits, which every file name and text form keeps exactly.
inline constexpr double kCounterLimit = 999999999;

struct CounterRead {
  enum class State { Missing, Lost, Read } state = State::Missing;
  double value = 0;  // Read: the counter
};
// The counter in the file at `path`: missing when there is no file, lost when what is
// there is no whole number from 0 to kCounterLimit (or cannot be read at all).
CounterRead read_counter(const std::string& path);

}  // namespace core
