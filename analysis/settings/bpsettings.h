#pragma once
// BPSettings: every user choice of a blood-pressure analysis in one plain value record — the
// channel and region analysed, the pressure type, cycle detection and classification limits,
// averaging, the end-of-diastole source, the tau-fit options, the dicrotic-notch threshold, the
// axis ranges of the two plot views and the table view's columns. It is copied whole and owns
// no resources.
//
// Persisted form (little-endian, written straight into the stream buffer without a header word
// of its own; every flag is an int32 0 or 1 and reads back as true when it is not 0):
//
//   int32 version (written as 3)                                  all versions
//   int32 sourceChannel                                           all
//   int32 regionStartRecord, regionStartSample,
//         regionEndRecord, regionEndSample                        all
//   int32 regionValid, showCycleMarkers, analyseWhileSampling     all
//   int32 pressureType                                            all
//   int32 wholeChannel                                            all
//   double minPeakHeight, minPeakPeriod, smoothingSec             all
//   int32 edpFromEcg, ecgTriggerOnMax, ecgChannel, classifyAllGood all
//   double maxPeriod, minPeriod, maxHeight, minHeight             all
//   double classifierDurationMin/Max, classifierHeightMin/Max     3
//   int32 numToAvg, tauWithoutB                                   all
//   double tauFitEnd                                              all
//   double analysisXMin, analysisXMax, analysisYMin, analysisYMax 3
//   double dicroticNotch                                          3
//   int32 tableColumns[0..14]                                     all
//   int32 followLatestRow, showSummary                            3
//   int32 end marker 29347                                        all
//
// A version-3 record is 276 bytes; versions 1 and 2 share the older layout of 196 bytes. A
// version above 3 is read with the version-3 layout and its marker decides.
//
// The names of the fields are the ones below; the document and view code that knows them by
// other names maps them so: minPeriod (peak detection) = minPeakPeriod, smoothing =
// smoothingSec, notchMinHeight = dicroticNotch, numToAverage = numToAvg, unitPrefix =
// unitAttribute, displayScale = unitScale, previewCompression = unitFactor.
#include <cstdint>

#include <windows.h>

#include "foundation/binstream/binstream.h"
#include "foundation/orvstring.h"

struct IKymarDataDocument;

class BPSettings {
 public:
  static constexpr int32_t kWrittenVersion = 3;
  static constexpr int32_t kEndMarker = 29347;
  static constexpr size_t kRecordBytes = 276;        // version 3
  static constexpr size_t kOlderRecordBytes = 196;   // versions 1 and 2
  static constexpr int kTableColumnCount = 15;
  // The string-table entries of the fall-back message: text and caption.
  static constexpr UINT kLoadFailedTextId = 133;
  static constexpr UINT kCaptionId = 100;

  BPSettings() noexcept = default;

  // Every field to its default, storedVersion to 1; fullScaleRange is left alone.
  void SetDefaults() noexcept;

  // Writes the persisted form, always as version 3. Each item only while the stream's status
  // is good; a short write sets status 2 and the rest is skipped.
  ORV::BinOStream& Write(ORV::BinOStream& out) const noexcept;
  // Reads a record of version 1 to 3 (see above). A short record or a wrong end marker shows
  // the fall-back message once (string 133, caption 100) and sets the defaults. Nothing
  // leaves it by exception.
  ORV::BinIStream& Read(ORV::BinIStream& in) noexcept;

  // unitScale, unitAttribute and fullScaleRange of sourceChannel in currentRecord (falling back
  // to the recording's own setting, record -2) from the host's data document. A failing host
  // call leaves the fall-backs 1.0, 1 and 10.0.
  void ReadChannelInfo(IKymarDataDocument* data) noexcept;

  // ---- Expression texts for the host's calculation engine (classic locale, 6 significant
  // digits, channel numbers 1-based). See bpexpr.cpp for the exact forms.
  ORV::String SourceExpr() const;
  ORV::String PeakCycExpr() const;
  // `channel` -1: the source; else "Ch" channel + 1. `generatorChannel` 0-based (at most 31).
  ORV::String CommentExpr(int32_t channel, int32_t generatorChannel) const;
  ORV::String AlignExpr() const;
  ORV::String AverageExpr() const;
  // `type`: the measurement type ("OutParamNum"); `endOfRecordNan`: 0 for the document, 1 for
  // the channel calculation.
  ORV::String AnalysisExpr(int32_t type, int32_t endOfRecordNan) const;
  ORV::String ChannelCalcExpr(int32_t type) const;
  // The measurement's name for the record's pressure type (arterial when pressureType is 1),
  // "?" outside that type's list.
  ORV::String GetMeasurementName(int32_t type) const;

  // Number of measurement types of each pressure type's list.
  static constexpr int32_t kArterialTypeCount = 11;
  static constexpr int32_t kVentricularTypeCount = 15;

  // ---- Fields (declaration order; "runtime" fields are never persisted) ----
  int32_t sourceChannel = 0;
  bool wholeChannel = true;
  int32_t regionStartSample = 0;
  int32_t regionStartRecord = 0;
  int32_t regionEndSample = 0;
  int32_t regionEndRecord = 0;
  bool regionValid = false;
  bool showCycleMarkers = true;
  bool analyseWhileSampling = false;
  int32_t pressureType = 0;  // 0 ventricular, otherwise arterial
  double minPeakHeight = 20.0;
  double minPeakPeriod = 0.0;
  double smoothingSec = 0.0;
  int32_t currentRecord = -1;    // runtime
  double unitFactor = 1.0;       // runtime
  int32_t unitAttribute = 1;     // runtime: the units' prefix code
  double unitScale = 1.0;        // runtime: base units -> displayed units
  double fullScaleRange = 10.0;  // runtime: not set by SetDefaults
  bool edpFromEcg = false;
  bool ecgTriggerOnMax = true;
  int32_t ecgChannel = 0;
  bool ecgValid = false;  // runtime
  bool classifyAllGood = true;
  double minPeriod = 0.0;  // classifier limits (exclusive)
  double maxPeriod = 1.0;
  double minHeight = 0.0;
  double maxHeight = 1.0;
  double classifierDurationMin = -1.0;
  double classifierDurationMax = 1.0;
  double classifierHeightMin = -1.0;
  double classifierHeightMax = 1.0;
  int32_t numToAvg = 1;
  bool tauWithoutB = false;
  double tauFitEnd = 5.0;
  double dicroticNotch = 0.05;
  double analysisXMin = -1.0;
  double analysisXMax = 1.0;
  double analysisYMin = -1.0;
  double analysisYMax = 1.0;
  bool tableColumns[kTableColumnCount] = {true, true, true, true, true, true, true, true,
                                          true, true, true, true, true, true, true};
  bool followLatestRow = false;
  bool showSummary = true;
  int32_t storedVersion = 1;  // runtime: version of the record last read
  // Runtime: the Settings dialog's preview window: record positions packed as 64-bit values
  // (record in the high 32 bits, sample in the low 32 bits).
  int64_t previewStart = 0;
  int64_t previewEnd = 0;
};

namespace BPSettingsMessages {

// What Read does when a record cannot be used. The default shows string 133 with caption 100
// through the host's message box (exclamation icon, OK button, owner GetTopmostWindow). A
// caller that must not show a box (a fuzzer) installs its own; null restores the default.
// Returns the handler installed before.
using LoadFailedHandler = void (*)();
LoadFailedHandler SetLoadFailedHandler(LoadFailedHandler handler) noexcept;

}  // namespace BPSettingsMessages

// The module's own image, for its string table.
HMODULE AnalysisModuleInstance() noexcept;
