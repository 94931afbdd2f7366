/*
 * Works out, from the selection marks alone, which rows to exchange so the selected tasks move one
 * place up or down. It also gives the order in which selected rows are removed.
 */
#include "tasks/task_order.h"

std::vector<RowSwap> MoveSelectedUp(std::vector<bool>& selected) {
    std::vector<RowSwap> swaps;
    const int n = static_cast<int>(selected.size());
    for (int i = 1; i < n; ++i) {
        if (!selected[i])
            continue;
        // Marks 0,1,1 give the exchanges (0,1) then (1,2), leaving the marks 1,1,0.
        swaps.emplace_back(i - 1, i);
        selected[i - 1] = true;
        selected[i] = false;
    }
    return swaps;
}

std::vector<RowSwap> MoveSelectedDown(std::vector<bool>& selected) {
    std::vector<RowSwap> swaps;
    const int n = static_cast<int>(selected.size());
    for (int i = n - 2; i >= 0; --i) {
        if (!selected[i])
            continue;
        swaps.emplace_back(i, i + 1);
        selected[i + 1] = true;
        selected[i] = false;
    }
    return swaps;
}

std::vector<int> SelectedRowsFromEnd(const std::vector<bool>& selected) {
    std::vector<int> rows;
    for (int i = static_cast<int>(selected.size()) - 1; i >= 0; --i) {
        if (selected[i])
            rows.push_back(i);
    }
    return rows;
}
