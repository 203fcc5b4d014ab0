#pragma once
// Resident memory of the real program with two 4000x3000 layers loaded, run
// in a process of its own so nothing else is counted.

#include <string>

namespace bench {

// Writes the two picture files the memory run imports into `dir`.
bool write_import_files(const std::string& dir);
// Imports them into both layers through the load bar, then blurs both at the
// strongest setting; prints the resident sizes (MB) as one JSON object. 0 on success.
int memory_report(const std::string& dir);
// Loads them into both layers, then takes 50 steps of each kind (drags, blur
// switches, blur key taps, loads of the two files in turn); prints the resident
// size (MB) and the steps kept as one JSON object. Without `history` the
// program's history is removed first, for the size with no history. 0 on success.
enum class WithHistory { No, Yes };
int history_report(const std::string& dir, WithHistory history);

}  // namespace bench
