// The expression texts built from the settings, byte for byte, and the measurement names.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analysis/settings/bpsettings.h"

namespace {

// Drops each wide character to one byte and stops at the first null, so std::string comparisons
// and failure messages work on the text. That is lossless only for characters that fit in a char,
// which holds for the ASCII texts expected here.
std::string Narrow(const ORV::String& s) {
  std::string out;
  for (const WCHAR* p = s.c_str(); *p; ++p) out += static_cast<char>(*p);
  return out;
}

// The settings of the documented examples: region (0,0)-(0,26123), all else default.
BPSettings Example() {
  BPSettings s;
  // Only this field is set, so the expected texts in these tests also pin the defaults of
  // BPSettings. Changing a default such as the peak height of 20 or the period limit of 600 breaks
  // them.
  s.regionEndSample = 26123;
  return s;
}

// The uneven spacing is part of the expectation: no space before the first Ch1, two before
// BPRegion, none before the first 0. Tidying it would make the comparisons fail.
const std::string kAlignV = "BPAlignV(Ch1 ,  BPRegion( Ch1 , PeakCyc( Ch1 , 20) ,0 , 0 , 0 , 26123 ) )";
// Built from kAlignV, which must stay declared above it: namespace-scope objects in one source
// file are initialized in order of declaration.
const std::string kAverage = "BPAverage( Ch1 , " + kAlignV + " , 1 , 0 , -1 , 0 , 600 )";

TEST(BPExpressions, DefaultsAndTheDocumentedExamples) {
  const BPSettings s = Example();
  EXPECT_EQ(Narrow(s.SourceExpr()), "Ch1");
  EXPECT_EQ(Narrow(s.PeakCycExpr()), "PeakCyc( Ch1 , 20)");
  EXPECT_EQ(Narrow(s.AlignExpr()), kAlignV);
  EXPECT_EQ(Narrow(s.AverageExpr()), kAverage);
  // The two arguments land far apart in the text: 7 follows the input slot, which is 0 without an
  // ECG, and the second argument is the last number but one, just before 0.05.
  EXPECT_EQ(Narrow(s.AnalysisExpr(7, 0)), "BPAnalysisV( " + kAverage + " ,  0 , 7 , 1 , 1 , 5 , 0, 0, 0.05 )");
  // Both arguments are written one higher and in swapped order: channel 0 becomes the final 1 and
  // 3 becomes 4. The detector's name is in lower case here, unlike in PeakCycExpr.
  EXPECT_EQ(Narrow(s.CommentExpr(0, 3)), "EventInterp(BPCom(peakcyc( Ch1 , 20), 4, 1 ),1)");
}

TEST(BPExpressions, TableOfSettings) {
  struct Case {
    const char* what;
    std::function<void(BPSettings&)> change;
    std::function<ORV::String(const BPSettings&)> text;
    std::string expected;
  };
  auto source = [](const BPSettings& s) { return s.SourceExpr(); };
  auto peaks = [](const BPSettings& s) { return s.PeakCycExpr(); };
  auto align = [](const BPSettings& s) { return s.AlignExpr(); };
  auto average = [](const BPSettings& s) { return s.AverageExpr(); };
  // Numbers are expected in the style of printf's %g: at most six significant digits, no trailing
  // zeros, and an exponent for very large or small values. Thus 1234567 becomes 1.23457e+06 and
  // 0.00001 becomes 1e-05.
  const Case cases[] = {
      {"smoothing", [](BPSettings& s) { s.sourceChannel = 1; s.smoothingSec = 0.5; }, source, "SmoothSec( Ch2 , 0.5)"},
      {"smoothing of exactly 1e-10 is absent", [](BPSettings& s) { s.smoothingSec = 1e-10; }, source, "Ch1"},
      {"a small smoothing in exponent form", [](BPSettings& s) { s.smoothingSec = 0.00001; }, source,
       "SmoothSec( Ch1 , 1e-05)"},
      {"smoothed source in the peak detector",
       [](BPSettings& s) { s.smoothingSec = 0.02; s.minPeakHeight = 12.5; }, peaks, "PeakCyc( SmoothSec( Ch1 , 0.02) , 12.5)"},
      {"minimum period", [](BPSettings& s) { s.minPeakPeriod = 0.25; }, peaks, "PeakCyc( Ch1 , 20 , 0.25)"},
      {"minimum period of exactly 1e-10 is absent", [](BPSettings& s) { s.minPeakPeriod = 1e-10; }, peaks,
       "PeakCyc( Ch1 , 20)"},
      {"minimum period of 2e-10 is written", [](BPSettings& s) { s.minPeakPeriod = 2e-10; }, peaks,
       "PeakCyc( Ch1 , 20 , 2e-10)"},
      {"six significant digits", [](BPSettings& s) { s.minPeakHeight = 1234567; }, peaks, "PeakCyc( Ch1 , 1.23457e+06)"},
      {"arterial alignment", [](BPSettings& s) { s.pressureType = 1; }, align,
       "BPAlignA(Ch1 ,  BPRegion( Ch1 , PeakCyc( Ch1 , 20) ,0 , 0 , 0 , 26123 ) )"},
      {"any pressure type but 0 is arterial", [](BPSettings& s) { s.pressureType = 5; }, align,
       "BPAlignA(Ch1 ,  BPRegion( Ch1 , PeakCyc( Ch1 , 20) ,0 , 0 , 0 , 26123 ) )"},
      {"region and a smoothed channel: the inputs stay plain",
       [](BPSettings& s) {
         // The zero-based channel 2 is written as Ch3. The region reads start record, start
         // sample, end record, end sample, so an end sample of 100 below the start sample of 500
         // is valid because it lies in a later record.
         s.sourceChannel = 2;
         s.smoothingSec = 0.5;
         s.regionStartRecord = 2;
         s.regionStartSample = 500;
         s.regionEndRecord = 4;
         s.regionEndSample = 100;
       },
       align, "BPAlignV(Ch3 ,  BPRegion( Ch3 , PeakCyc( SmoothSec( Ch3 , 0.5) , 20) ,2 , 500 , 4 , 100 ) )"},
      {"cycle limits when not every cycle is good",
       [](BPSettings& s) {
         // With this flag off the limits are written after clamping: heights -5 and -1 both become
         // 0, and the period 1000 becomes 600, while 0.3 passes unchanged. The -1 as maximum
         // height appears in the default text, where the flag keeps its default.
         s.classifyAllGood = false;
         s.minHeight = -5;
         s.maxHeight = -1;
         s.minPeriod = 0.3;
         s.maxPeriod = 1000;
         s.numToAvg = 4;
       },
       average, "BPAverage( Ch1 , " + kAlignV + " , 4 , 0 , 0 , 0.3 , 600 )"},
      {"cycle limits within range",
       [](BPSettings& s) {
         // Only the negative minimum period is raised to 0; 10, 90.5 and 1.5 lie inside the limits
         // and are written as given.
         s.classifyAllGood = false;
         s.minHeight = 10;
         s.maxHeight = 90.5;
         s.minPeriod = -2;
         s.maxPeriod = 1.5;
       },
       average, "BPAverage( Ch1 , " + kAlignV + " , 1 , 10 , 90.5 , 0 , 1.5 )"},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh settings, so a change made by one row cannot leak into the next.
    BPSettings s = Example();
    c.change(s);
    EXPECT_EQ(Narrow(c.text(s)), c.expected) << c.what;
  }
}

TEST(BPExpressions, AnalysisTextAndEcgInputs) {
  struct Case {
    const char* what;
    std::function<void(BPSettings&)> change;
    int type, eor;
    std::string expected;
  };
  // The pressure type alters the names of the alignment and analysis functions, but BPAverage
  // keeps its name for both.
  const std::string avgA = "BPAverage( Ch1 , BPAlignA(Ch1 ,  BPRegion( Ch1 , PeakCyc( Ch1 , 20) ,0 , 0 , 0 , 26123 ) ) , 1 , 0 , -1 , 0 , 600 )";
  // The number after the fit end is the ECG mode: 0 when edpFromEcg is off, 1 for a trigger on the
  // maximum, 2 on the minimum. A channel replaces the input 0 only when edpFromEcg and ecgValid
  // are both set and the pressure is ventricular; the mode is written regardless.
  const Case cases[] = {
      {"ECG end of diastole, trigger on the maximum",
       [](BPSettings& s) { s.edpFromEcg = true; s.ecgValid = true; s.ecgChannel = 2; }, 7, 0,
       "BPAnalysisV( " + kAverage + " ,  Ch3 , 7 , 1 , 1 , 5 , 1, 0, 0.05 )"},
      {"ECG trigger on the minimum",
       [](BPSettings& s) { s.edpFromEcg = true; s.ecgValid = true; s.ecgChannel = 2; s.ecgTriggerOnMax = false; }, 7,
       0, "BPAnalysisV( " + kAverage + " ,  Ch3 , 7 , 1 , 1 , 5 , 2, 0, 0.05 )"},
      {"ECG without data: no input, mode still from the settings",
       [](BPSettings& s) { s.edpFromEcg = true; s.ecgValid = false; }, 3, 1,
       "BPAnalysisV( " + kAverage + " ,  0 , 3 , 1 , 1 , 5 , 1, 1, 0.05 )"},
      {"arterial: never an ECG input",
       [](BPSettings& s) { s.pressureType = 1; s.edpFromEcg = true; s.ecgValid = true; s.ecgChannel = 2; }, 9, 0,
       "BPAnalysisA( " + avgA + " ,  0 , 9 , 1 , 1 , 5 , 1, 0, 0.05 )"},
      {"tau without B, fit end and notch as doubles",
       [](BPSettings& s) { s.tauWithoutB = true; s.tauFitEnd = 2.5; s.dicroticNotch = 0.125; }, 11, 0,
       "BPAnalysisV( " + kAverage + " ,  0 , 11 , 1 , 0 , 2.5 , 0, 0, 0.125 )"},
  };
  for (const Case& c : cases) {
    BPSettings s = Example();
    c.change(s);
    EXPECT_EQ(Narrow(s.AnalysisExpr(c.type, c.eor)), c.expected) << c.what;
  }
}

TEST(BPExpressions, ChannelCalculation) {
  BPSettings v = Example();
  EXPECT_EQ(Narrow(v.ChannelCalcExpr(15)), "BPShowAverage( " + kAverage + " )");
  // A channel calculation has no argument for the flag before the notch value; it is expected as 1
  // here, whereas most AnalysisExpr cases above pass 0.
  EXPECT_EQ(Narrow(v.ChannelCalcExpr(12)),
            "EventInterp( BPAnalysisV( " + kAverage + " ,  0 , 12 , 1 , 1 , 5 , 0, 1, 0.05 ) )");
  BPSettings a = Example();
  a.pressureType = 1;
  const std::string avgA = "BPAverage( Ch1 , BPAlignA(Ch1 ,  BPRegion( Ch1 , PeakCyc( Ch1 , 20) ,0 , 0 , 0 , 26123 ) ) , 1 , 0 , -1 , 0 , 600 )";
  // The type that shows the average depends on the pressure: 12 for arterial, 15 for ventricular.
  // Each of the two numbers is therefore tried on both sides, and the other one gives an analysis.
  EXPECT_EQ(Narrow(a.ChannelCalcExpr(12)), "BPShowAverage( " + avgA + " )");
  EXPECT_EQ(Narrow(a.ChannelCalcExpr(15)), "EventInterp( BPAnalysisA( " + avgA + " ,  0 , 15 , 1 , 1 , 5 , 0, 1, 0.05 ) )");
  // Only pressure type 1 shows the arterial average for type 12.
  a.pressureType = 2;
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
  // Type 2 still selects the arterial analysis function.
  EXPECT_EQ(Narrow(a.ChannelCalcExpr(12)).rfind("EventInterp( BPAnalysisA( ", 0), 0u);
}

TEST(BPExpressions, CommentText) {
  BPSettings s = Example();
  s.minPeakPeriod = 0.3;
  s.smoothingSec = 0.1;
  // Channel -1 uses the configured source with its smoothing and is written as 0. The other number
  // is capped: 40 would become 41 but is written as 32.
  EXPECT_EQ(Narrow(s.CommentExpr(-1, 40)), "EventInterp(BPCom(peakcyc( SmoothSec( Ch1 , 0.1) , 20 , 0.3), 32, 0 ),1)");
  // An explicit channel replaces the source and drops the smoothing, although smoothingSec is
  // still 0.1; the minimum period of 0.3 stays.
  EXPECT_EQ(Narrow(s.CommentExpr(4, 0)), "EventInterp(BPCom(peakcyc( Ch5 , 20 , 0.3), 1, 5 ),1)");
}

TEST(BPExpressions, MeasurementNames) {
  BPSettings a;
  a.pressureType = 1;
  const char* arterial[] = {"Systolic Pressure",     "Diastolic Pressure", "Mean Pressure",
                            "Pulse Pressure",        "Heart Rate",         "Ejection Duration",
                            "Non-Ejection Duration", "Time to Peak",       "Cycle Duration",
                            "Dicrotic Notch Pressure", "Mean Diastolic Pressure"};
  for (int t = 0; t < 11; ++t) EXPECT_EQ(Narrow(a.GetMeasurementName(t)), arterial[t]) << t;
  // The arterial names end at 10, so 11, 12 and 14 give a question mark here although the
  // ventricular table names them.
  for (int t : {-1, 11, 12, 14, 15, 100}) EXPECT_EQ(Narrow(a.GetMeasurementName(t)), "?") << t;

  const char* ventricular[] = {"Max Pressure",       "Min Pressure",      "Mean Pressure",  "Max-Min Pressure",
                               "Heart Rate",         "Max dP/dt",         "Min dP/dt",      "EDP",
                               "Systolic Duration",  "Diastolic Duration", "Cycle Duration", "Tau",
                               "Pressure Time Index", "Contractility Index", "IRP Average dP/dt"};
  // The names split the pressure types differently from the expressions: type 2 gets ventricular
  // names but arterial functions, so the two rules need separate checks.
  for (int pressureType : {0, 2}) {
    BPSettings v;
    v.pressureType = pressureType;  // the names take every type but 1 as ventricular
    for (int t = 0; t < 15; ++t) EXPECT_EQ(Narrow(v.GetMeasurementName(t)), ventricular[t]) << t;
    for (int t : {-1, 15, 16}) EXPECT_EQ(Narrow(v.GetMeasurementName(t)), "?") << t;
  }
}

}  // namespace
