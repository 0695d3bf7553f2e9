#include "compute_label_boxes.h"

#include <algorithm>
#include <cstddef>

#include "host_api.h"
#include "label_runs.h"

// 1. rank table  2. empty boxes  3. widen by every pixel  4. release
void compute_label_boxes(const int32_t* labels, int32_t n, int32_t* boxes, const int32_t* image, int32_t M,
                         int32_t N)
{
    // 1. A direct table from label value to 1-based list position.
    const int32_t largest = labels[n - 1];
    auto* rank = static_cast<int32_t*>(mxCalloc(static_cast<std::size_t>(largest), sizeof(int32_t)));
    if (rank == nullptr) mexErrMsgTxt("Error: Out of heap space.");
    for (int32_t k = 0; k < n; ++k) rank[labels[k] - 1] = k + 1;

    // 2.
    int32_t* min_row = boxes;
    int32_t* max_row = boxes + n;
    int32_t* min_col = boxes + 2 * static_cast<std::ptrdiff_t>(n);
    int32_t* max_col = boxes + 3 * static_cast<std::ptrdiff_t>(n);
    for (int32_t k = 0; k < n; ++k) {
        min_row[k] = M;
        max_row[k] = 0;
        min_col[k] = N;
        max_col[k] = 0;
    }

    // 3. Column by column, so that row and column are known without
    //    dividing the index; a run of equal values down a column widens its
    //    box as its first and last pixels would, with one lookup.
    for (int32_t c = 0; c < N; ++c) {
        const int32_t* column = image + static_cast<std::ptrdiff_t>(c) * M;
        int32_t r = 0;
        while (r < M) {
            const int32_t v = column[r];
            const int32_t end = run_end(column, r + 1, M, v);
            if (v != 0) {
                // Written without branches: which way each goes follows a
                // label's outline, which a branch would guess wrong.
                const int32_t k = rank[v - 1] - 1;
                min_row[k] = std::min(min_row[k], r);
                max_row[k] = std::max(max_row[k], end - 1);
                min_col[k] = std::min(min_col[k], c);
                max_col[k] = std::max(max_col[k], c);
            }
            r = end;
        }
    }

    // 4.
    mxFree(rank);
}
