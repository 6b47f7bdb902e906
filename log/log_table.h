// The run records of a log as rows: CSV with a header line, or JSON Lines.
// Each value comes twice: the text the log holds, and that text as a plain
// number (null in JSON, the log's own text in CSV, for Infinity and NaN).
#pragma once

#include <string>

#include "log/run_log_reader.h"

namespace korvante_log {

enum class Format { csv, json };
enum class Rows { interpolated, data };  // the interpolated points, or with --points the data points

std::string log_table(const LogContents& contents, Format format, Rows rows);

}  // namespace korvante_log
