#pragma once
// Splitting a drawing's rows across worker threads. Each row is computed the
// same way whichever thread takes it, so results never depend on the split.

#include <functional>

namespace render {

// Calls fn(first_row, end_row) over bands covering [y0, y1); `work` (pixels)
// decides whether threads pay off. Returns when every band is done.
void parallel_rows(int y0, int y1, long long work, const std::function<void(int, int)>& fn);

// Caps the threads used for drawing (1 = the calling thread only, 0 = one per core).
void set_render_threads(int count);
// The threads drawing may use now (at least 1).
int render_threads();

}  // namespace render
