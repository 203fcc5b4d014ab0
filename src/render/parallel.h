#pragma once
// Splitting a drawing's rows across worker threads. Each row is computed the
// same way whichever thread takes it, so results never depend on the split.

#include <functional>

namespace render {

// Calls fn(first_row, end_row) over bands covering [y0, y1); `work` (pixels)
// decides whether threads pay off. Returns when every band is done.
void parallel_rows(int y0, int y1, long long work, const std::function<void(int, int)>& fn);

// Calls fn(k) for every k in [0, count) on up to `threads` threads (0: every
// one the pool has), for work that comes in a few large pieces. Returns when
// every piece is done.
void parallel_for(int count, int threads, const std::function<void(int)>& fn);

// Caps the threads used for drawing (1 = the calling thread only, 0 = one per core).
void set_render_threads(int count);
// The threads drawing may use now (at least 1).
int render_threads();

// The threads the program may run at once: the processors this process may
// run on (its CPU affinity), or PICTAVINE_THREADS when that is set to a whole
// number from 1 to 64.
int available_threads();
// The count that a PICTAVINE_THREADS value asks for, or 0 when it is no valid count.
int parse_thread_setting(const char* value);
// The processors in this process's CPU affinity mask, asked now (at least 1).
int affinity_threads();

}  // namespace render
