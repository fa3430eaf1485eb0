/*
 * Splits delimited text into rows of cells in one pass over the bytes. When the caller names no
 * delimiter, a separate pass over the first lines counts the candidates outside quotes and picks
 * one. The parser then gathers a field, moves it into the current row and moves the row into the
 * table, widening the table as longer rows come.
 */
#include "ostrel_content/csv/table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ostrel_content::csv {
namespace {

constexpr std::array<char, 4> kCandidates{',', ';', '\t', '|'};
constexpr std::size_t kRecordedLines = 10;

}  // namespace

char delimiter(std::string_view text) {
    std::array<std::uint64_t, 4> line{};
    std::array<std::uint64_t, 4> least{};
    std::array<std::uint64_t, 4> total{};
    std::size_t recorded = 0;
    auto record = [&] {
        // A line without any candidate is skipped, so a title or blank line neither pulls the
        // minimum to 0 nor uses up one of the recorded lines.
        if (line == std::array<std::uint64_t, 4>{}) return;
        for (std::size_t k = 0; k < 4; ++k) {
            least[k] = recorded == 0 ? line[k] : std::min(least[k], line[k]);
            total[k] += line[k];
        }
        ++recorded;
    };
    bool quoted = false;
    for (char c : text) {
        // A doubled quote flips the state twice and so leaves it as it was.
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '\n') {
                record();
                line = {};
                if (recorded == kRecordedLines) break;
            } else {
                for (std::size_t k = 0; k < 4; ++k) line[k] += c == kCandidates[k] ? 1 : 0;
            }
        }
    }
    // Counts a last line that has no line feed; after a final line feed the counts are zero and
    // `record` ignores them.
    if (recorded < kRecordedLines) record();
    std::size_t best = 0;
    for (std::size_t k = 1; k < 4; ++k) {
        // Pairs compare the minimum first, then the total. For "a,b;c" and "1,2;3;4" the comma has
        // (1, 2) and the semicolon (1, 3), so the semicolon wins.
        if (std::pair{least[k], total[k]} > std::pair{least[best], total[best]}) best = k;
    }
    return total[best] == 0 ? ',' : kCandidates[best];
}

Table parse(std::string_view text, std::optional<char> delim) {
    Table table;
    table.delimiter = delim ? *delim : delimiter(text);
    const char d = table.delimiter;
    // Bytes that end a run of ordinary field text outside quotes.
    std::array<bool, 256> special{};
    special[static_cast<unsigned char>('"')] = true;
    special[static_cast<unsigned char>('\n')] = true;
    special[static_cast<unsigned char>('\r')] = true;
    special[static_cast<unsigned char>(d)] = true;

    std::vector<std::string> row;
    std::string field;
    // Tells a field written as "" from one not begun, so that a later quote in the same field is
    // plain text.
    bool was_quoted = false;
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto end_field = [&] {
        row.push_back(std::move(field));
        field.clear();
        was_quoted = false;
    };
    auto end_row = [&] {
        end_field();
        // Rows of one empty field are blank lines.
        if (!(row.size() == 1 && row[0].empty())) {
            table.width = std::max(table.width, row.size());
            table.rows.push_back(std::move(row));
        }
        // The row may have been moved from, so it is cleared before reuse.
        row.clear();
        row.reserve(table.width);
    };
    while (i < n) {
        const char c = text[i];
        if (c == d) {
            end_field();
            ++i;
        } else if (c == '\n' || c == '\r') {
            end_row();
            ++i;
            if (c == '\r' && i < n && text[i] == '\n') ++i;
        } else if (c == '"' && field.empty() && !was_quoted) {
            was_quoted = true;
            ++i;
            // Inside quotes: everything up to a quote that is not doubled belongs to the field.
            while (i < n) {
                const void* q = std::memchr(text.data() + i, '"', n - i);
                if (q == nullptr) {
                    field.append(text.substr(i));
                    i = n;
                    break;
                }
                const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - text.data());
                field.append(text.substr(i, at - i));
                // A doubled quote stands for one and the field goes on: "a""b" gives a"b.
                if (at + 1 < n && text[at + 1] == '"') {
                    field.push_back('"');
                    i = at + 2;
                } else {
                    i = at + 1;
                    break;
                }
            }
        } else {
            // Starts past the current byte, which may itself be a quote inside a field; stopping
            // on it would keep the loop from advancing.
            std::size_t j = i + 1;
            while (j < n && !special[static_cast<unsigned char>(text[j])]) ++j;
            field.append(text.substr(i, j - i));
            i = j;
        }
    }
    // Closes a last record without a line end. "a," leaves a row of one cell and an empty field,
    // and gives two cells.
    if (!field.empty() || was_quoted || !row.empty()) end_row();
    return table;
}

}  // namespace ostrel_content::csv
