#include "cli.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace partfam::cli {

namespace {

// Characters, not bytes, decide the width of a column of UTF-8 text.
size_t DisplayWidth(const std::string& text)
{
    size_t width = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++width;
    return width;
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Line breaks and tabs inside a text of the aligned table are shown as escapes, so that they
// cannot break the alignment.
const char* TableEscape(char c)
{
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

size_t ShownWidth(const std::string& text)
{
    size_t width = DisplayWidth(text);
    for (char c : text)
        if (TableEscape(c)) ++width;
    return width;
}

void AppendShown(std::string& line, const std::string& text)
{
    for (char c : text) {
        if (const char* escape = TableEscape(c))
            line += escape;
        else
            line += c;
    }
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Format ParseFormat(const std::string& name)
{
    if (name == "table") return Format::Table;
    if (name == "csv") return Format::Csv;
    if (name == "json") return Format::Json;
    throw UsageError{"unknown format '" + name + "' (table, csv or json)"};
}

void WriteTable(const Table& table, Format format, std::FILE* out)
{
    const size_t columns = table.header.size();
    if (format == Format::Csv) {
        for (size_t c = 0; c < columns; ++c) std::fprintf(out, "%s%s", c ? "," : "", CsvField(table.header[c]).c_str());
        std::fputc('\n', out);
        for (const auto& row : table.rows) {
            for (size_t c = 0; c < columns; ++c) std::fprintf(out, "%s%s", c ? "," : "", CsvField(row[c]).c_str());
            std::fputc('\n', out);
        }
        return;
    }
    if (format == Format::Json) {
        std::fputs("{\n  \"columns\": [", out);
        for (size_t c = 0; c < columns; ++c)
            std::fprintf(out, "%s\n    {\"id\": %s, \"title\": %s}", c ? "," : "", JsonString(table.keys[c]).c_str(),
                         JsonString(table.header[c]).c_str());
        std::fputs("\n  ],\n  \"rows\": [", out);
        for (size_t r = 0; r < table.rows.size(); ++r) {
            std::fprintf(out, "%s\n    {\"id\": %s, \"values\": {", r ? "," : "", JsonString(table.rowIds[r]).c_str());
            for (size_t c = 0; c < columns; ++c) {
                const std::string& cell = table.rows[r][c];
                std::string value = table.failed[r][c] ? "{\"error\": " + JsonString(cell) + "}" : JsonString(cell);
                std::fprintf(out, "%s%s: %s", c ? ", " : "", JsonString(table.keys[c]).c_str(), value.c_str());
            }
            std::fputs("}}", out);
        }
        std::fputs("\n  ]\n}\n", out);
        return;
    }
    std::vector<size_t> width(columns, 0);
    for (size_t c = 0; c < columns; ++c) width[c] = ShownWidth(table.header[c]);
    for (const auto& row : table.rows)
        for (size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], ShownWidth(row[c]));
    std::string text;
    auto line = [&](const std::vector<std::string>& cells) {
        text.clear();
        for (size_t c = 0; c < columns; ++c) {
            AppendShown(text, cells[c]);
            if (c + 1 < columns) text.append(width[c] - ShownWidth(cells[c]) + 2, ' ');
        }
        // Empty last cells leave only padding behind.
        text.erase(text.find_last_not_of(' ') + 1);
        text += '\n';
        std::fputs(text.c_str(), out);
    };
    line(table.header);
    std::vector<std::string> rule;
    for (size_t c = 0; c < columns; ++c) rule.push_back(std::string(width[c], '-'));
    line(rule);
    for (const auto& row : table.rows) line(row);
}

Progress::Progress(size_t total) : m_total(total), m_enabled(isatty(STDERR_FILENO) != 0), m_start(Now()) {}

Progress::~Progress()
{
    if (m_shown) std::fputs("\r\033[K", stderr);
}

void Progress::Step()
{
    ++m_done;
    // Only work that lasts longer than a second earns a bar.
    if (!m_enabled || m_total == 0 || Now() - m_start < 1.0) return;
    int percent = static_cast<int>(100 * m_done / m_total);
    if (percent == m_lastPercent) return;
    m_lastPercent = percent;
    m_shown = true;
    int filled = percent * 30 / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(30 - filled), ' ').c_str(), percent);
    std::fflush(stderr);
}

}  // namespace partfam::cli
