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

// The threads the program may run at once: what set_available_threads() gave
// before the first parallel draw (the program asks the platform:
// platform/processors.h), or the machine's processors up to 16.
int available_threads();
// Sets that count; a call after the workers have started changes nothing for them.
void set_available_threads(int count);

}  // namespace render
