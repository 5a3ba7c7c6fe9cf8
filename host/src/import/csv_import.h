#pragma once
// CSV tables: comma-separated fields, optionally in double quotes ("" inside quotes is one
// quote); a header row of "Title (unit)" columns; then one row per sample. The first column is
// the time in seconds, and must advance by one regular interval (within the precision the
// numbers are printed with). Every row has the header's number of fields, and every field is a
// finite number. import.h's ImportCsv reads the file and calls ParseCsv.
#include <string>
#include <string_view>
#include <vector>

#include "import/import.h"

namespace quellmar::import {

// `label` names the file in messages.
QMAPI Recording ParseCsv(std::string_view text, const std::string& label, const Selection& selection);
// The signal columns of a header row (the first line of `text`).
QMAPI std::vector<SignalInfo> ParseCsvHeader(std::string_view text, const std::string& label);

}  // namespace quellmar::import
