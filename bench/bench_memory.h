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

}  // namespace bench
