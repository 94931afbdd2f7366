// Test plans that meet every pair of choices without the whole product.
#pragma once

#include <cstddef>
#include <vector>

// Rows that hold every pair of values of every two factors (a factor has
// `sizes[f]` values) at least once: a greedy covering array, the same for the
// same sizes. One factor alone gives each of its values once.
std::vector<std::vector<size_t>> CoverPairs(const std::vector<size_t>& sizes);
