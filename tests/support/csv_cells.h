// Splits one CSV line into its cells, for tests that read the tool's tables.
#ifndef QELVO_TEST_CSV_CELLS_H
#define QELVO_TEST_CSV_CELLS_H

#include <string>
#include <vector>

// RFC 4180 rows: quoted cells may hold commas and doubled quotes.
inline std::vector<std::string> CsvCells(const std::string& line)
{
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

#endif
