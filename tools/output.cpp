#include "cli.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace partfam::cli {

namespace {

// Characters, not bytes, decide the width of a column of UTF-8 text.
size_t DisplayWidth(const std::string& text)
{
    size_t width = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts as
    // one.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++width;
    return width;
}

std::string CsvField(const std::string& text)
{
    // Only a comma, a quote or a line break forces quoting; other text goes out unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled: a"b is written as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Line breaks and tabs inside a text of the aligned table are shown as escapes, so that they
// cannot break the alignment.
const char* TableEscape(char c)
{
    // Null means the character is shown as it is. ShownWidth and AppendShown both decide by this
    // function, which keeps the measured width equal to what is written.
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
    // An escape takes two columns where the raw character was counted as one, so each adds one
    // more: a, tab, b counts 3 and is shown as 4.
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
    // The steady clock does not jump when the system time is set; only differences between two
    // results mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    // Read as unsigned, the bytes of a multi-byte UTF-8 character are 0x80 or more, so they miss
    // the control-character test below and pass through unchanged. With a signed char they would
    // be negative and be escaped.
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

Format ParseFormat(const std::string& name)
{
    if (name == "table") return Format::Table;
    if (name == "csv") return Format::Csv;
    if (name == "json") return Format::Json;
    throw UsageError{"unknown format '" + name + "' (table, csv or json)"};
}

void WriteTable(const Table& table, Format format, std::FILE* out)
{
    WriteTableRows(
        table.header, table.keys, table.rows.size(),
        [&](size_t r, TableRow& row) {
            row.cells = table.rows[r];
            if (format != Format::Json) return;
            row.failed = table.failed[r];
            row.id = table.rowIds[r];
        },
        format, out);
}

void WriteTableRows(const std::vector<std::string>& header, const std::vector<std::string>& keys, size_t count,
                    const std::function<void(size_t, TableRow&)>& fill, Format format, std::FILE* out)
{
    const size_t columns = header.size();
    TableRow row;
    if (format == Format::Csv) {
        for (size_t c = 0; c < columns; ++c) std::fprintf(out, "%s%s", c ? "," : "", CsvField(header[c]).c_str());
        std::fputc('\n', out);
        for (size_t r = 0; r < count; ++r) {
            fill(r, row);
            for (size_t c = 0; c < columns; ++c) std::fprintf(out, "%s%s", c ? "," : "", CsvField(row.cells[c]).c_str());
            std::fputc('\n', out);
        }
        return;
    }
    if (format == Format::Json) {
        std::fputs("{\n  \"columns\": [", out);
        for (size_t c = 0; c < columns; ++c)
            std::fprintf(out, "%s\n    {\"id\": %s, \"title\": %s}", c ? "," : "", JsonString(keys[c]).c_str(),
                         JsonString(header[c]).c_str());
        std::fputs("\n  ],\n  \"rows\": [", out);
        for (size_t r = 0; r < count; ++r) {
            fill(r, row);
            std::fprintf(out, "%s\n    {\"id\": %s, \"values\": {", r ? "," : "", JsonString(row.id).c_str());
            for (size_t c = 0; c < columns; ++c) {
                const std::string& cell = row.cells[c];
                std::string value = row.failed[c] ? "{\"error\": " + JsonString(cell) + "}" : JsonString(cell);
                std::fprintf(out, "%s%s: %s", c ? ", " : "", JsonString(keys[c]).c_str(), value.c_str());
            }
            std::fputs("}}", out);
        }
        std::fputs("\n  ]\n}\n", out);
        return;
    }
    std::vector<size_t> width(columns, 0);
    for (size_t c = 0; c < columns; ++c) width[c] = ShownWidth(header[c]);
    for (size_t r = 0; r < count; ++r) {
        fill(r, row);
        for (size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], ShownWidth(row.cells[c]));
    }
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
    line(header);
    std::vector<std::string> rule;
    for (size_t c = 0; c < columns; ++c) rule.push_back(std::string(width[c], '-'));
    line(rule);
    for (size_t r = 0; r < count; ++r) {
        fill(r, row);
        line(row.cells);
    }
}

Progress::Progress() : m_enabled(isatty(STDERR_FILENO) != 0), m_start(Now())
{
    // Started in the body because m_stop and other members that Run reads are declared after
    // m_thread, and would not be set yet in the initializer list.
    if (m_enabled) m_thread = std::thread(&Progress::Run, this);
}

Progress::~Progress()
{
    // Covers leaving by an exception: destroying a thread that is still joinable would end the
    // program.
    Finish();
}

void Progress::Stage(const std::string& label, uint64_t total)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_label = label;
    m_total = total;
    m_done.store(0, std::memory_order_relaxed);
}

void Progress::Step(uint64_t steps)
{
    // No lock is taken, so frequent calls stay cheap; the count is only displayed and orders no
    // other data.
    m_done.fetch_add(steps, std::memory_order_relaxed);
}

void Progress::Finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An explicit call is followed by the one from the destructor, which returns here.
        if (m_stop) return;
        m_stop = true;
    }
    m_wake.notify_all();
    // The mutex has to be free by now, because Run must take it again to leave its wait; joining
    // with it held would deadlock. After the join m_shown can be read without the lock.
    if (m_thread.joinable()) m_thread.join();
    if (m_shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void Progress::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait releases the mutex, letting Stage and Finish in between two drawings. A timeout
    // gives false and goes on; a set m_stop ends the loop at once.
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stop; })) {
        // Only work that lasts longer than a second earns a bar.
        if (Now() - m_start >= 1.0) Draw();
    }
}

void Progress::Draw()
{
    constexpr int kBarWidth = 30;
    constexpr int kBlockWidth = 6;
    constexpr size_t kLabelWidth = 36;
    std::string bar(kBarWidth, ' ');
    std::string share;
    int percent = -1;
    if (m_total > 0) {
        // More steps than announced are capped at the total, so the fill below cannot run past the
        // bar. With 2 of 3 done, percent is 66 and 19 of the 30 places are filled.
        const uint64_t done = std::min(m_done.load(std::memory_order_relaxed), m_total);
        percent = static_cast<int>(100 * done / m_total);
        if (percent == m_lastPercent && m_label == m_lastLabel) return;
        std::fill_n(bar.begin(), percent * kBarWidth / 100, '#');
        share = std::to_string(percent) + "%";
    } else {
        // A block going to and fro: the stage cannot tell how far it is, only that it runs.
        constexpr unsigned kSpan = kBarWidth - kBlockWidth;
        // The block has 24 positions to move through and a period of 48 ticks: tick 30 is folded
        // back to position 18. At 24 it touches the right end, 24 + 6 = 30.
        unsigned at = m_tick++ % (2 * kSpan);
        if (at > kSpan) at = 2 * kSpan - at;
        bar.replace(at, kBlockWidth, kBlockWidth, '#');
    }
    // A stage without a count stores -1 here, so a counted stage after it is drawn even at 0%
    // under the same label.
    m_lastPercent = percent;
    m_lastLabel = m_label;
    std::string label = m_label;
    // Lengths are in bytes: a 50-byte label is cut at byte 17, and the 33 bytes left plus three
    // dots make 36.
    if (label.size() > kLabelWidth) {
        // The end of a long path says most; cut between characters.
        size_t from = label.size() - (kLabelWidth - 3);
        while (from < label.size() && (static_cast<unsigned char>(label[from]) & 0xC0) == 0x80) ++from;
        label = "..." + label.substr(from);
    }
    std::fprintf(stderr, "\r\033[K%-*s [%s] %s", static_cast<int>(kLabelWidth), label.c_str(), bar.c_str(),
                 share.c_str());
    std::fflush(stderr);
    m_shown = true;
}

}  // namespace partfam::cli
