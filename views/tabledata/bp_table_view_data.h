#pragma once
// BPTableViewData: the data behind the module's Table view.
//
// One row per cycle group of the document's cycle detector, one column per measurement the
// settings show (kinds, headers and measurements in table_columns.h), and a summary grid of
// four rows (average, minimum, maximum and count of every column). The values are not kept:
// each cell asks the document to evaluate the analysis of its row's record and reads the
// row's event from the stream. The streams of the record last read are cached, one per
// measurement, so that a column scanned top to bottom and a row read left to right (as the
// exports, copies and printouts read the table) cost one evaluation per record and
// measurement, not one per cell. The object also keeps the per-column number formats (with their
// record in the document stream) and writes the whole table as tab-separated text.
//
// Faces: ITableDataManager (identity) and ITableStoredRowInfo, one reference count; the last
// Release deletes the object. Everything runs on the user-interface thread.
//
// Cell addresses: column in the high 32 bits, row in the low 32 bits; row 0 is the header row,
// column 0 the row-header column; data column c shows visible kind c - 1; main-grid row r
// shows cycle group r - 1; the summary grid (flag bit 0x10) has rows "Avg", "Min", "Max" and
// "Count".
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "analysis/detector/cycle_detector.h"
#include "analysis/settings/bpsettings.h"
#include "foundation/binstream/binstream.h"
#include "foundation/orvstring.h"
#include "quellmar/calc.h"
#include "quellmar/services.h"
#include "tableview/manager/table_interfaces.h"
#include "views/tabledata/column_format.h"
#include "views/tabledata/summary_stats.h"

namespace Pressora {

class Doc;

// What the table reads from its document. The document's own source (made by
// BPTableViewData::Create) goes through Doc, its cycle detector and the host; tests give their
// own.
class TableDataSource {
 public:
  virtual ~TableDataSource() = default;
  // The analysis settings.
  virtual const BPSettings& Settings() = 0;
  // The cycle groups, one per table row.
  virtual const std::vector<CycleGroup>& Groups() = 0;
  // The BPAnalysis stream of one record and OutParamNum (with one reference for the caller, or
  // null) and the position limit to read it to.
  virtual void EvaluateAnalysis(LONG record, LONG outParamNum, LONG* limit, IEnumEventEx** stream) = 0;
  // The units text of a measurement (an OutParamNum) for the settings' source channel and
  // pressure type.
  virtual ORV::String MeasurementUnits(int32_t outParamNum) = 0;
  // The time text of a cycle (with the date in front when the host shows dates).
  virtual ORV::String CycleLabel(int64_t cycle) = 0;
  // The time texts of `count` cycles, appended to `out` in order: CycleLabel's texts (which this
  // default asks for one by one); the document's source asks its host once per batch.
  virtual void CycleLabels(const int64_t* cycles, size_t count, std::vector<std::wstring>& out);
  // What the cells of a column reading `outParamNum` (17: the columns made from the groups
  // alone) are read from besides the groups' count and the column's format: a text that differs
  // whenever they may read otherwise (another run of the analysis, another expression, another
  // number of cycles per group). Empty when the source cannot tell: such columns are read afresh
  // at every summary.
  virtual std::wstring AnalysisKey(int32_t outParamNum) {
    (void)outParamNum;
    return std::wstring();
  }
  // The same for the TimeDate column's count, made from the host's time texts: a text that
  // differs whenever which of those texts count may change (another run of the analysis, dates
  // shown or not). Empty when the source cannot tell: the texts are then counted at every
  // summary.
  virtual std::wstring LabelKey() { return std::wstring(); }
  // For a column reading `outParamNum` (as AnalysisKey; a negative one: the TimeDate column, as
  // LabelKey) whose key is not empty: a text that stays the same only while the groups grow at the
  // end of the list and every group but the last two keeps what its cells read (the same run of
  // the analysis over the same records, the last record only growing: a record being sampled).
  // With it a summary takes up the groups it read before and reads the new ones only. Empty (this
  // default): every summary reads every group.
  virtual std::wstring GrowthKey(int32_t outParamNum) {
    (void)outParamNum;
    return std::wstring();
  }
  // A host progress indicator with a caption (null when the host has none).
  virtual void CreateProgress(const ORV::String& caption, IZELProgressIndicator** out) = 0;
};

class BPTableViewData final : public ITableDataManager, public ITableStoredRowInfo {
 public:
  // The table data of a document and its cycle detector; *out holds one reference.
  static HRESULT Create(Doc* doc, CycleDetector* detector, BPTableViewData** out);
  // The same over any source (taken over); *out holds one reference.
  static HRESULT CreateOver(std::unique_ptr<TableDataSource> source, BPTableViewData** out);

  BPTableViewData(const BPTableViewData&) = delete;
  BPTableViewData& operator=(const BPTableViewData&) = delete;

  // ---- IUnknown (both faces)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // ---- ITableDataManager
  // The text of a cell. S_FALSE without a text for a summary cell whose column has no
  // statistics yet (ComputeSummary has not run since the columns grew).
  HRESULT STDMETHODCALLTYPE GetCellText(DWORD flags, int64_t cell, ORV::String* text) noexcept override;
  // 0x10 for a column header (row 0, column >= 1), 0x20 for a row header (column 0, row >= 1),
  // 0 for data cells and the corner.
  HRESULT STDMETHODCALLTYPE GetCellKind(DWORD flags, int64_t cell, DWORD* kind) noexcept override;
  // Rebuilds the visible kinds from the settings; their number plus one.
  HRESULT STDMETHODCALLTYPE GetColumns(DWORD flags, int32_t* count) noexcept override;
  // Both answer the empty text.
  HRESULT STDMETHODCALLTYPE GetAuxText(DWORD flags, ORV::String* text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTableTitle(DWORD flags, ORV::String* text) noexcept override;

  // ---- ITableStoredRowInfo
  // Summary grid: 5 (header and four rows) while there are columns, else 1; main grid: the
  // number of cycle groups plus one.
  HRESULT STDMETHODCALLTYPE GetRowCount(DWORD flags, int32_t* rows) noexcept override;

  // The faces.
  ITableDataManager* DataFace() noexcept { return this; }
  ITableStoredRowInfo* RowInfoFace() noexcept { return this; }

  // ---- Module-internal operations
  // The header name, units text and OutParamNum of a kind for the current pressure type.
  // Kinds 0, 16 and 17: no units, OutParamNum 17 (none).
  void GetColumnInfo(int32_t kind, ORV::String& name, ORV::String& units, int32_t& outParamNum);
  // The kind shown in a data column (1-based) as of the last GetColumns; 20 for column 0 and
  // columns beyond the visible ones.
  int32_t VisibleKind(int32_t column) const noexcept;
  // Recomputes the summary statistics from the main grid's cells: each column's numbers are
  // the values its cells show (rounded as their texts are, CellValue), read without making the
  // texts, except for the TimeDate column, whose cells are counted by their texts. A column
  // whose source key (AnalysisKey, LabelKey for the TimeDate column), number of groups, kind
  // and format are those of its last computation keeps its statistics without reading its
  // cells again.
  void ComputeSummary();
  // The same, column by column as the statistics are first needed: a summary cell asked for,
  // the summary read (Summary). The view's refresh schedules the summary, so that opening the
  // view reads the columns in sight, and the others when they are scrolled to, exported, copied
  // or printed. Until the next schedule a column keeps what it was computed as.
  void ScheduleSummary();
  // Every column's statistics (those still due are computed first).
  const std::vector<SummaryStats>& Summary();

  // Writes the table as tab-separated text to `path`: every main-grid row, then, when the
  // settings show the summary, an empty line and the summary grid's rows; each line ends in
  // CR LF. Progress shows in a host progress indicator "Exporting Table View", which can
  // cancel. The chosen file is replaced only by a complete export: S_OK when it was written;
  // S_FALSE when the export was cancelled (or no progress indicator could be made, which
  // stops it after the first line) and the file was left as it was; the failure when the file
  // could not be made, written or put in place (the file is then left as it was too).
  HRESULT ExportText(const WCHAR* path);

  // The column-format map and its record in the document stream.
  ColumnFormatMap& Formats() noexcept { return formats_; }
  // Find-or-insert of a kind's format ({6, kind} when new).
  ColumnFormat& FindOrInsertFormat(int32_t kind) { return formats_.FindOrInsert(kind); }
  void WriteColumnFormats(IBinOutStream& out) { formats_.Write(out); }
  // True when the record was sound and has been taken (ColumnFormatMap::Read).
  bool ReadColumnFormats(IBinInStream& in) { return formats_.Read(in); }

 private:
  explicit BPTableViewData(std::unique_ptr<TableDataSource> source);
  ~BPTableViewData();

  HRESULT CellText(DWORD flags, int32_t column, int32_t row, ORV::String& text);
  HRESULT SummaryCellText(int32_t kind, int32_t column, int32_t row, const ColumnFormat& format,
                          ORV::String& text);
  ORV::String MainCellText(int32_t kind, int32_t row, const ColumnFormat& format);
  HRESULT WriteText(const WCHAR* path);
  // The row's event value of a measurement through the stream cache: true with the value when
  // the event exists and used at least one cycle.
  bool ReadMeasurement(const CycleGroup& group, int32_t outParamNum, double& value);
  // The stream of a record's measurement and its position limit, through the cache (null
  // when the document gives none; asked again at the next read).
  IEnumEventEx* StreamFor(LONG record, int32_t outParamNum, LONG& limit);
  // The statistics of one data column over every group; the cells of groups from `from` on are
  // read into `column`, which holds those of the groups before. `settleAt` (at least `from`):
  // `*settled` is given the column as it stands after the groups before it.
  SummaryStats ColumnSummary(int32_t kind, size_t from, SummaryAccumulator column, size_t settleAt,
                             SummaryAccumulator* settled);
  // The statistics of data column c + 1, computed when still due.
  const SummaryStats& ColumnStats(size_t c);
  // A kind's statistics as kept (same key, groups and format) or read anew (and kept).
  SummaryStats KeptOrRead(int32_t kind);
  // The OutParamNum a kind's cells read (17 for TimeDate, First Cycle and Last Cycle).
  int32_t MeasurementOf(int32_t kind);
  // Reads the measurement of every group, in group order, as the cells read it one by one, and
  // hands over each group that has a value (index, value). Groups that follow each other
  // within one record are read in batches of events.
  template <class Take>
  void ReadColumn(const std::vector<CycleGroup>& groups, int32_t outParamNum, Take&& take, size_t from = 0);
  // Releases every cached stream.
  void DropCachedStreams() noexcept;
  // The TimeDate column's count: its cells' texts, asked for in batches.
  void CountLabels(const std::vector<CycleGroup>& groups, SummaryAccumulator& column, size_t from, size_t to);
  int32_t ColumnCount();
  int32_t RowCount(DWORD flags);
  bool Arterial() { return source_->Settings().pressureType != 0; }

  std::atomic<LONG> refs_{0};
  std::unique_ptr<TableDataSource> source_;
  std::vector<int32_t> visibleKinds_;
  ColumnFormatMap formats_;
  std::vector<SummaryStats> summary_;
  std::vector<uint8_t> due_;  // per data column: 1 while its statistics are still to compute
  // The statistics of each kind as last computed, with what they were computed from.
  struct KeptSummary {
    std::wstring key;  // the source's AnalysisKey or LabelKey; never empty
    size_t groups = 0;
    ColumnFormat format;
    SummaryStats stats{};
    // The source's GrowthKey (empty: none), and the column over its first settledGroups groups,
    // whose cells keep their values while that key stays.
    std::wstring growthKey;
    size_t settledGroups = 0;
    SummaryAccumulator settled;
  };
  std::map<int32_t, KeptSummary> kept_;
  // The cached streams of record cachedRecord_, by OutParamNum.
  struct CachedStream {
    IEnumEventEx* stream = nullptr;
    LONG limit = 0;
  };
  static constexpr int32_t kCachedMeasurements = 17;  // OutParamNum 0..16
  CachedStream cached_[kCachedMeasurements];
  LONG cachedRecord_ = 0;
  // A stream of an OutParamNum beyond the cache's (none in the column table), kept alone.
  CachedStream other_;
  int32_t otherMeasurement_ = 17;
  std::vector<unsigned char> event_;
};

}  // namespace Pressora
