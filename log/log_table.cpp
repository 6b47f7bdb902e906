/*
 * Turns the parsed runs into one string that holds the whole table, a row for each point of the
 * chosen list, in the order of the log. The text columns carry the log's own characters, and the
 * number columns pass through plain_number, whose empty result marks a value without a plain
 * number. The CSV and JSON helpers differ in how they quote and in what they put in place of that
 * empty result.
 */
#include "log/log_table.h"

namespace korvante_log {

namespace {

// A CSV field, quoted when it holds a separator, a quote or a line end.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // A quote inside the field is doubled: a"b becomes "a""b".
    for (const char c : text) quoted += c == '"' ? "\"\"" : std::string(1, c);
    return quoted + "\"";
}

std::string json_string(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string csv_number(const std::string& text) {
    const std::string number = plain_number(text);
    return number.empty() ? text : number;
}

std::string json_number(const std::string& text) {
    const std::string number = plain_number(text);
    // JSON's grammar has no number for Infinity or NaN.
    return number.empty() ? "null" : number;
}

}  // namespace

std::string log_table(const LogContents& contents, Format format, Rows rows) {
    const bool data = rows == Rows::data;
    const char* x = data ? "x" : "abscissa";
    const char* y = data ? "y" : "value";
    std::string out;
    if (format == Format::csv) {
        out +=
            std::string("run,data_set,data_points,point,") + x + "_text," + x + "," + y + "_text," + y + "\n";
    }
    for (const RunRecord& run : contents.runs) {
        const std::string index = integer_text(run.index);
        // The count is of the data points, also when the rows are the interpolated ones.
        const std::string count = integer_text(static_cast<std::int64_t>(run.data.size()));
        for (const LoggedPoint& point : data ? run.data : run.interpolated) {
            const std::string number = integer_text(point.number);
            if (format == Format::csv) {
                // The values' texts need no quoting: read_point lets through only digits, signs, a
                // point, an E and the three special words.
                out += index + "," + csv_field(run.data_set) + "," + count + "," + number + "," + point.x +
                       "," + csv_number(point.x) + "," + point.y + "," + csv_number(point.y) + "\n";
            } else {
                out += "{\"run\":" + index + ",\"data_set\":" + json_string(run.data_set) +
                       ",\"data_points\":" + count + ",\"point\":" + number + ",\"" + x +
                       "_text\":" + json_string(point.x) + ",\"" + x + "\":" + json_number(point.x) + ",\"" +
                       y + "_text\":" + json_string(point.y) + ",\"" + y + "\":" + json_number(point.y) +
                       "}\n";
            }
        }
    }
    return out;
}

}  // namespace korvante_log
