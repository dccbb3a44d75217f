// Splits a text into its lines (without the line ends), for tests that compare logs, CSV files
// and transcripts line by line.
#ifndef QELVO_TEST_TEXT_LINES_H
#define QELVO_TEST_TEXT_LINES_H

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

#endif
