#pragma once
// How many threads the program's drawing and filtering may use.

namespace platform {

// The processors this process may run on (its CPU affinity: a container or
// `taskset` may allow fewer than the machine has), asked now; at least 1.
int processor_count();
// The count that a PICTAVINE_THREADS value asks for (a whole number from 1 to
// 64), or 0 when it is no valid count.
int parse_thread_setting(const char* value);
// PICTAVINE_THREADS when it is set to a valid count, otherwise the processors
// this process may run on, up to 16.
int drawing_threads();

}  // namespace platform
