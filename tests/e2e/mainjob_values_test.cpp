// The values the main job writes, against the module's own table: each calculated channel
// carries the measurement of every cycle as the Table view has it, over pressures of every
// magnitude and unit; and recordings at the highest sampling rates the import takes analyse.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device/waveform.h"
#include "e2e_support.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

e2etest::CommandResult Job(const std::string& args) { return e2etest::QuellmarOnModule("--no-progress " + args); }

// Splits a CSV line of the job's outputs (quoted fields hold commas; no field holds a quote).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  return out;
}

// The rows of a CSV output up to its first blank line (the table's export puts the summary
// table after one).
std::vector<std::vector<std::string>> Rows(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line) && !line.empty() && line != "\r") rows.push_back(Fields(line));
  return rows;
}

// A value as the table writes it: six significant digits.
double AtTablePrecision(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return std::strtod(buf, nullptr);
}

// Ten seconds of the device's ventricular pressure at 1 kHz, times `factor`, as a CSV table in
// `unit`.
fs::path PressureTable(const std::string& name, double factor, const std::string& unit) {
  const fs::path path = fs::path(testenv::TempDir()) / (name + ".csv");
  quellmar::device::WaveformConfig c;
  c.sampleRate = 1000;
  c.seed = 3;
  quellmar::device::WaveformGenerator generator(c);
  std::vector<float> lvp(10000);
  generator.Generate(lvp.size(), std::array<float*, quellmar::device::kChannelCount>{nullptr, lvp.data(), nullptr});
  std::ofstream out(path);
  out << "Time (s),LVP (" << unit << ")\n";
  char buf[64];
  for (size_t i = 0; i < lvp.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%.3f,%.9g\n", static_cast<double>(i) / 1000.0, lvp[i] * factor);
    out << buf;
  }
  return path;
}

// Each calculated channel holds, at every cycle the table shows, the value the table gives for
// it: pressures from thousandths to billions of their unit (values beyond what 16-bit samples
// of an output range fitted at first would hold were cut off there before), cell by cell.
TEST(JobValues, EveryCalculatedChannelCarriesTheTablesValueAtEveryMagnitude) {
  struct Case {
    const char* name;
    double factor;  // of the device's mmHg
    const char* unit;
  } cases[] = {
      {"thousandths", 1e-5, "kPa"}, {"mmHg", 1.0, "mmHg"}, {"pascals", 133.322, "Pa"},
      {"millions", 1e4, "cmH2O"},   {"billions", 1e7, "V"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path csv = PressureTable(c.name, c.factor, c.unit);
    const fs::path out = fs::path(testenv::TempDir()) / (std::string("values-") + c.name);
    char height[32];
    std::snprintf(height, sizeof height, "%.6g", 20 * c.factor);
    auto r = Job(csv.string() + " --min-peak-height " + height + " --views table --output " +
                 out.string());
    ASSERT_EQ(r.status, 0) << r.out;
    const auto table = Rows(out / "table.csv"), comments = Rows(out / "comments.csv");
    ASSERT_GT(table.size(), 5u);
    ASSERT_GT(comments.size(), 5u);
    // The comments' rows by cycle number; the table's columns by name.
    std::map<std::string, const std::vector<std::string>*> byCycle;
    for (size_t i = 1; i < comments.size(); ++i) byCycle[comments[i][0]] = &comments[i];
    std::map<std::string, size_t> column;
    for (size_t k = 0; k < table[0].size(); ++k) column[table[0][k]] = k;
    ASSERT_TRUE(column.count("First Cycle"));
    EXPECT_TRUE(column.count(std::string("Max Pressure (") + c.unit + ")")) << c.unit;
    size_t compared = 0;
    const std::string prefix = "Pressora, ";
    for (size_t k = 4; k + 1 < comments[0].size(); ++k) {
      const std::string name = comments[0][k].substr(prefix.size());
      ASSERT_TRUE(column.count(name)) << name;
      for (size_t g = 1; g < table.size(); ++g) {
        const std::string& cycle = table[g][column["First Cycle"]];
        ASSERT_TRUE(byCycle.count(cycle)) << cycle;
        std::string cell = table[g][column[name]];
        cell.erase(0, cell.find_first_not_of(' '));  // the table writes no value as blanks
        cell.erase(cell.find_last_not_of(' ') + 1);
        const std::string& value = (*byCycle[cycle])[k];
        if (cell.empty() || value.empty()) {
          EXPECT_EQ(cell.empty(), value.empty()) << name << " cycle " << cycle << ": " << cell << " / " << value;
          continue;
        }
        EXPECT_EQ(AtTablePrecision(std::strtod(value.c_str(), nullptr)), std::strtod(cell.c_str(), nullptr))
            << name << " cycle " << cycle << ": the channel holds " << value << ", the table has " << cell;
        ++compared;
      }
    }
    EXPECT_GT(compared, 25u);
  }
}

// A short recording at each of the highest sampling rates the import takes analyses: the
// analysis takes every rate a recording may have.
TEST(JobValues, RecordingsAtTheHighestSamplingRatesAnalyse) {
  for (double rate : {1e6, 1.5e6, 1e7}) {
    SCOPED_TRACE(rate);
    const fs::path csv = fs::path(testenv::TempDir()) / "fast.csv";
    {
      std::ofstream out(csv);
      out << "Time (s),P (mmHg)\n";
      char buf[64];
      for (int i = 0; i < 10000; ++i) {
        const double t = i / rate, phase = std::fmod(t * rate / 2000.0, 1.0);
        std::snprintf(buf, sizeof buf, "%.10g,%.4f\n", t, phase < 0.4 ? 80 + 40 * std::sin(phase / 0.4 * M_PI) : 80.0);
        out << buf;
      }
    }
    auto r = Job(csv.string() + " --pressure arterial --views none --output " +
                 (fs::path(testenv::TempDir()) / "fast").string());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Not enough memory"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("10000 samples per channel"), std::string::npos) << r.out;
  }
}

}  // namespace
