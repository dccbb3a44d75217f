/*
 * Finds the candidate a misspelt name is closest to, by computing EditDistance to each one and
 * keeping the smallest within a limit.
 */
#include "nearest.h"

#include <algorithm>
#include <cctype>

namespace qelvoae {

// Keeps a single row of the distance table; `diagonal` saves the value of the previous row that
// the update overwrites.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string NearestName(const std::string& name, const std::vector<std::string>& candidates)
{
    // A 5-letter name allows 2 edits, a 12-letter one 4. Starting at limit + 1 with a strict
    // comparison makes the first of equal candidates win.
    const size_t limit = name.size() / 3 > 2 ? name.size() / 3 : 2;
    std::string best;
    size_t bestDistance = limit + 1;
    for (const std::string& c : candidates) {
        const size_t d = EditDistance(name, c);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace qelvoae
