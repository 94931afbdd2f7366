/*
 * Builds a greedy pairwise covering array. Every value pair of every two factors is first listed
 * as uncovered, then rows are added until none is left. Each row starts from the first uncovered
 * pair in map order. The other factors are then filled one at a time with the value that covers
 * most uncovered pairs against the factors already set, and the row's pairs are erased.
 */
#include "support/covering_pairs.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

std::vector<std::vector<size_t>> CoverPairs(const std::vector<size_t>& sizes) {
    const size_t k = sizes.size();
    std::vector<std::vector<size_t>> rows;
    if (k == 0)
        return rows;
    // With one factor there are no pairs, so each value becomes its own row: sizes {3} gives
    // {0},{1},{2}.
    if (k == 1) {
        for (size_t v = 0; v < sizes[0]; ++v)
            rows.push_back({v});
        return rows;
    }
    // uncovered[a][b] holds the value pairs of factors a < b not yet in a row.
    std::map<std::pair<size_t, size_t>, std::set<std::pair<size_t, size_t>>> uncovered;
    // Counts all uncovered pairs; sizes {2,3} gives 6.
    size_t left = 0;
    for (size_t a = 0; a < k; ++a)
        for (size_t b = a + 1; b < k; ++b)
            for (size_t x = 0; x < sizes[a]; ++x)
                for (size_t y = 0; y < sizes[b]; ++y, ++left)
                    uncovered[{a, b}].insert({x, y});
    while (left > 0) {
        // Start from the first pair still missing, then give every other
        // factor the value that covers most missing pairs with those set.
        std::vector<size_t> row(k, 0);
        std::vector<bool> set(k, false);
        for (const auto& [factors, pairs] : uncovered) {
            if (pairs.empty())
                continue;
            row[factors.first] = pairs.begin()->first;
            row[factors.second] = pairs.begin()->second;
            set[factors.first] = set[factors.second] = true;
            break;
        }
        for (size_t f = 0; f < k; ++f) {
            if (set[f])
                continue;
            // Only a strictly greater gain replaces best, so ties and zero gain keep the lowest
            // value, which keeps the output the same for the same sizes.
            size_t best = 0, bestGain = 0;
            for (size_t v = 0; v < sizes[f]; ++v) {
                size_t gain = 0;
                for (size_t g = 0; g < k; ++g) {
                    if (!set[g])
                        continue;
                    const auto& pairs = uncovered[{std::min(f, g), std::max(f, g)}];
                    gain +=
                        pairs.count(f < g ? std::make_pair(v, row[g]) : std::make_pair(row[g], v));
                }
                if (gain > bestGain)
                    best = v, bestGain = gain;
            }
            row[f] = best;
            set[f] = true;
        }
        for (size_t a = 0; a < k; ++a)
            for (size_t b = a + 1; b < k; ++b)
                left -= uncovered[{a, b}].erase({row[a], row[b]});
        rows.push_back(std::move(row));
    }
    return rows;
}
