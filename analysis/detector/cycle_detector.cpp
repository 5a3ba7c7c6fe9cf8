#include "analysis/detector/cycle_detector.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>
#include <optional>

#include "analysis/detector/float_text.h"
#include "foundation/orvstring.h"
#include "framework/services/host_wrappers.h"

namespace Pressora {

namespace {

double AlignPoint(const BPEnums::AlignRecord& r) { return static_cast<double>(r.position) + r.fraction; }

// Asks the host to keep its document's face while the scope converts positions.
class DocumentHold {
 public:
  explicit DocumentHold(CycleDetectorHost* host) : host_(host) { host_->HoldDocument(); }
  ~DocumentHold() { host_->ReleaseDocument(); }
  DocumentHold(const DocumentHold&) = delete;
  DocumentHold& operator=(const DocumentHold&) = delete;

 private:
  CycleDetectorHost* host_;
};

}  // namespace

CycleDetector::CycleDetector(CycleDetectorHost* host) : host_(host) { Reset(); }

CycleDetector::~CycleDetector() { ReleaseEvaluator(); }

void CycleDetector::ReleaseEvaluator() noexcept {
  if (events_) events_->Release();
  events_ = nullptr;
  if (evaluator_) evaluator_->Release();
  evaluator_ = nullptr;
}

void CycleDetector::StartBlock(int32_t rec, IUnknown* source, double interval) {
  if (!source) {
    ReleaseEvaluator();
    return;
  }
  sampleInterval = interval;
  havePrevious_ = false;
  record = rec;
  cyclesInRecord = 0;
  groupStartPending_ = false;

  ReleaseEvaluator();
  beginFailed_ = false;
  evaluator_ = host_->CreateEvaluator();
  if (evaluator_) {
    ORV::String text = host_->Settings().AlignExpr();
    DWORD flags = 0;
    evaluator_->SetNumericParams(text.Rep(), &flags);
    // The detector does not know the source's unit: it hands in "?".
    IZELUnit* unit = nullptr;
    UnitSpec{ORV::String::StringFromWString(L"?"), 0}.MakeHostUnit(&unit);
    IUnknown* inputs[1] = {source};
    IZELUnit* units[1] = {unit};
    // A record the calculation cannot begin (out of memory, an input it cannot read) gives no
    // events: the run fails at the record's first Process rather than end there as if done.
    beginFailed_ = FAILED(evaluator_->BeginRecord(rec, 1, inputs, units, interval, 0));
    if (unit) unit->Release();
    evaluator_->Restart(0);
    void* face = nullptr;
    if (SUCCEEDED(evaluator_->QueryInterface(iid_of<IEnumEventEx>::value, &face)) && face)
      events_ = static_cast<IEnumEventEx*>(face);
  }
  eventSize_ = 0;
  if (events_) events_->GetRecordSize(&eventSize_);
  eventBuffer_.assign(static_cast<size_t>(std::max<LONG>(eventSize_, 0)), 0);
}

void CycleDetector::ReserveCycle() {
  // A full table grows as its own append would (to twice its size); a failure leaves every
  // table as it was, since nothing has been appended yet.
  auto room = [](auto& table) {
    if (table.size() == table.capacity()) table.reserve(std::max<size_t>(2 * table.size(), 1));
  };
  room(positions);
  room(heights);
  room(durations);
  room(classColours);
}

void CycleDetector::AppendCycle(const BPEnums::AlignRecord& p, const BPEnums::AlignRecord& e, int32_t k,
                                const BPSettings& s) {
  // Classified and compared in double precision; stored as float.
  const double h = p.value;
  const double d = (AlignPoint(e) - AlignPoint(p)) * sampleInterval;
  // A group names its first cycle by a 32-bit index: no more cycles than that index reaches.
  if (durations.size() >= static_cast<size_t>(INT32_MAX)) throw std::bad_alloc();
  const uint64_t at = host_->ToDataPosition(p.cycleStart, record);
  ReserveCycle();
  positions.push_back(at);
  heights.push_back(static_cast<float>(h));
  durations.push_back(static_cast<float>(d));
  if (groupStartPending_) {
    groupStart_ = p.cycleStart;
    groupStartPending_ = false;
  }
  COLORREF colour;
  if (cyclesInRecord == 0) {
    colour = kCycleUnused;
    groupStartPending_ = true;
  } else if (s.classifyAllGood ||
             (s.maxHeight > h && h > s.minHeight && s.maxPeriod > d && d > s.minPeriod)) {
    colour = kCycleGood;
  } else {
    colour = kCycleBad;
  }
  classColours.push_back(colour);

  if (h > maxHeight) maxHeight = h;
  if (h < minHeight) minHeight = h;
  if (d > maxDuration) maxDuration = d;
  if (d < minDuration) minDuration = d;
  extremesValid = true;

  earliestOffset = std::min(earliestOffset, static_cast<double>(p.cycleStart - e.position) * sampleInterval);
  latestOffset = std::max(latestOffset, static_cast<double>(e.cycleEnd - e.position) * sampleInterval);
  maxPressure = std::max<double>(maxPressure, p.peakValue);
  minPressure = std::min<double>(minPressure, static_cast<double>(p.peakValue) - p.value);
  rangesValid = true;

  // The cycle is counted before its group is stored, so that a failing group leaves the record's
  // count right and the next cycle does not close the same group again.
  const int32_t index = cyclesInRecord;
  cyclesInRecord += 1;
  if (index != 0 && index % k == 0) {
    groupStartPending_ = true;
    if (groupsPerRecord.size() < static_cast<size_t>(record) + 1)
      groupsPerRecord.resize(static_cast<size_t>(record) + 1, 0);
    groups.push_back(CycleGroup{record, index / k - 1, groupStart_,
                                static_cast<int32_t>(durations.size()) - k});
    groupsPerRecord[static_cast<size_t>(record)] += 1;
  }
}

bool CycleDetector::Process(LONG limit, bool& notReady) {
  if (!evaluator_ || !events_) {
    notReady = true;
    return false;
  }
  // A failed run appends nothing more: its tables end where it failed.
  if (failed_) return false;
  if (beginFailed_) {
    Fail();
    return false;
  }
  const BPSettings& s = host_->Settings();
  // A stored numToAvg below 1 (a damaged document) counts as 1, as the averaging does.
  const int32_t k = std::max<int32_t>(s.numToAvg, 1);
  const size_t before = CycleCount();
  HRESULT hr = S_OK;
  // Records shorter than an alignment event cannot be read as cycles: the evaluator did not
  // set up its record.
  if (eventSize_ < static_cast<LONG>(sizeof(BPEnums::AlignRecord))) {
    Fail();
    return false;
  }
  DocumentHold hold(host_);
  // The cycles' comments go to the host a batch at a time while the events are read, under one
  // update: the events may come from the host's calculations on other threads, and the time this
  // thread would wait for them is spent on the comments instead. The list is the same as when
  // every comment is added after the last event.
  std::optional<CycleComments> comments;
  if (s.showCycleMarkers) comments.emplace(*this, before);
  bool appended = true, commented = true;
  for (;;) {
    ULONG count = 0;
    LONG reached = limit;
    hr = events_->Next(eventSize_, limit, eventBuffer_.data(), &count, &reached);
    if (count == 0) break;
    BPEnums::AlignRecord e;
    std::memcpy(&e, eventBuffer_.data(), sizeof e);
    if (havePrevious_) {
      try {
        AppendCycle(previousEvent_, e, k, s);
      } catch (const std::bad_alloc&) {
        // The cycles appended before keep their comments; the failed one has none.
        previousEvent_ = e;
        appended = false;
        break;
      }
    }
    previousEvent_ = e;
    havePrevious_ = true;
    if (comments && CycleCount() - comments->next() >= kCommentBatch && !(commented = comments->AddUpTo(CycleCount())))
      break;
    if (reached == limit) break;
  }
  if (comments && commented) commented = comments->AddUpTo(CycleCount());
  // The list's update ends before any message.
  comments.reset();
  // Events that could not be computed (the calculation ran out of memory) are not the end of
  // the record.
  if (!appended || !commented || FAILED(hr)) {
    Fail();
    return false;
  }
  return hr == S_OK;
}

void CycleDetector::Fail() {
  if (failed_) return;
  failed_ = true;
  host_->ShowOutOfMemory();
}

void CycleDetector::EndBlock() {
  if (havePrevious_ && !failed_) {
    DocumentHold hold(host_);
    const BPEnums::AlignRecord& p = previousEvent_;
    const size_t index = CycleCount();
    const uint64_t at = host_->ToDataPosition(p.cycleStart, record);
    ReserveCycle();
    positions.push_back(at);
    heights.push_back(static_cast<float>(p.value));
    durations.push_back(static_cast<float>(static_cast<double>(p.cycleEnd - p.cycleStart) * sampleInterval));
    classColours.push_back(kCycleUnused);
    havePrevious_ = false;
    if (host_->Settings().showCycleMarkers) AddCycleComments(index);
  }
  if (events_ && evaluator_) evaluator_->EndRecord();
}

namespace {

// Copies the literal (without its terminator) to `out`; returns the end. A copy of a known
// number of bytes, which the compiler writes as a few moves (a wide-character copy is a call).
template <size_t N>
wchar_t* Put(wchar_t* out, const wchar_t (&text)[N]) {
  std::memcpy(out, text, (N - 1) * sizeof(wchar_t));
  return out + N - 1;
}

// The most characters a comment text has besides its unit: the fixed words, a count of up to 20
// digits and two numbers.
constexpr size_t kCommentTextChars = 10 + 20 + 17 + kGeneral6MaxChars + 1 + 19 + kGeneral6MaxChars + 2 + 8;

// Writes the comment text of a cycle at `out` (room for kCommentTextChars + unitLength); returns
// the end.
wchar_t* WriteCommentText(wchar_t* out, size_t index, float height, const wchar_t* unit, size_t unitLength,
                          float duration, bool unused) {
  out = Put(out, L"BP: Cycle ");
  char digits[24];
  const auto counted = std::to_chars(digits, digits + sizeof digits, index + 1);
  for (const char* c = digits; c < counted.ptr; ++c) *out++ = static_cast<wchar_t>(*c);
  out = Put(out, L"; Cycle Height = ");
  out = WriteGeneral6(out, height);
  *out++ = L' ';
  if (unitLength) std::wmemcpy(out, unit, unitLength);
  out += unitLength;
  out = Put(out, L"; Cycle Duration = ");
  out = WriteGeneral6(out, duration);
  out = Put(out, L" s");
  if (unused) out = Put(out, L"; Unused");
  return out;
}

}  // namespace

std::wstring CycleDetector::CommentText(size_t index, float height, const std::wstring& unit, float duration,
                                        bool unused) {
  std::wstring out(kCommentTextChars + unit.size(), L'\0');
  wchar_t* end = WriteCommentText(out.data(), index, height, unit.data(), unit.size(), duration, unused);
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

CycleDetector::CycleComments::CycleComments(CycleDetector& detector, size_t firstCycle)
    : detector_(detector), list_(detector.host_->CommentList()), next_(firstCycle) {
  if (!list_) return;
  list_->BeginUpdate();
  CycleDetectorHost* host = detector_.host_;
  host->HoldDocument();
  try {
    unit_ = host->UnitText(host->Settings().sourceChannel);
    owner_ = host->CycleCommentId();
  } catch (...) {
    Close();
    throw;
  }
}

CycleDetector::CycleComments::~CycleComments() { Close(); }

void CycleDetector::CycleComments::Close() noexcept {
  if (!list_) return;
  detector_.host_->ReleaseDocument();
  list_->EndUpdate();
  list_->Release();
  list_ = nullptr;
}

bool CycleDetector::CycleComments::AddUpTo(size_t end) {
  if (!list_) {
    next_ = std::max(next_, end);
    return true;
  }
  CycleDetectorHost* host = detector_.host_;
  const CycleDetector& d = detector_;
  // One host string for every comment: the list copies the text it is handed, so the string's
  // room is written again for the next comment (a new one only if it is shared).
  const size_t room = kCommentTextChars + unit_.size();
  for (; next_ < end; ++next_) {
    const size_t i = next_;
    const COLORREF cls = d.classColours[i];
    const bool unused = cls == kCycleUnused;
    const COLORREF colour = unused ? kCommentUnused : cls == kCycleBad ? kCommentBad : kCommentGood;
    LONG sample = 2147483647, rec = 2147483647;
    host->FromDataPosition(d.positions[i], &sample, &rec);
    {
      ORV::String::WriteBuffer buffer = text_.GetBuffer(room);
      const wchar_t* end =
          WriteCommentText(buffer.get(), i, d.heights[i], unit_.data(), unit_.size(), d.durations[i], unused);
      buffer.SetLength(static_cast<size_t>(end - buffer.get()));
    }
    if (FAILED(list_->AddComment(0, d.channel, KymarRecordPosition{sample, rec}, owner_, 0, colour, text_.Rep())))
      return false;
  }
  return true;
}

bool CycleDetector::AddCycleComments(size_t firstCycle) {
  CycleComments comments(*this, firstCycle);
  if (comments.AddUpTo(CycleCount())) return true;
  Fail();
  return false;
}

void CycleDetector::Reset() {
  static std::atomic<uint64_t> runs{0};
  generation_ = runs.fetch_add(1, std::memory_order_relaxed) + 1;
  durations.clear();
  heights.clear();
  classColours.clear();
  positions.clear();
  groups.clear();
  groupsPerRecord.clear();
  maxHeight = maxDuration = maxPressure = -DBL_MAX;
  minHeight = minDuration = minPressure = DBL_MAX;
  sampleInterval = 0.0;
  record = 2147483647;
  cyclesInRecord = 0;
  extremesValid = rangesValid = havePrevious_ = false;
  earliestOffset = latestOffset = 0.0;
  failed_ = false;
}

void CycleDetector::ReleaseUnusedRoom() {
  durations.shrink_to_fit();
  heights.shrink_to_fit();
  classColours.shrink_to_fit();
  positions.shrink_to_fit();
  groups.shrink_to_fit();
  groupsPerRecord.shrink_to_fit();
}

void CycleDetectorHost::PositionTexts(const uint64_t* at, size_t count, DWORD flags, std::vector<std::wstring>& out) {
  out.reserve(out.size() + count);
  for (size_t i = 0; i < count; ++i) out.push_back(PositionText(at[i], flags));
}

std::wstring CycleDetector::GetCycleLabel(size_t index) {
  const uint64_t position = index < positions.size() ? positions[index] : 0;
  std::wstring label = host_->PositionText(position, 0x200000);
  if (host_->ShowDates()) label = host_->PositionText(position, 0xE00000) + L" " + label;
  return label;
}

void CycleDetector::GetCycleLabels(const int64_t* cycles, size_t count, std::vector<std::wstring>& out) {
  if (count == 0) return;
  std::vector<uint64_t> at(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t index = static_cast<size_t>(cycles[i]);
    at[i] = index < positions.size() ? positions[index] : 0;
  }
  const size_t first = out.size();
  host_->PositionTexts(at.data(), count, 0x200000, out);
  out.resize(first + count);  // a host that handed out fewer texts leaves the rest empty
  if (!host_->ShowDates()) return;
  std::vector<std::wstring> dates;
  host_->PositionTexts(at.data(), count, 0xE00000, dates);
  dates.resize(count);
  for (size_t i = 0; i < count; ++i) {
    std::wstring& label = out[first + i];
    dates[i] += L' ';
    dates[i] += label;
    label.swap(dates[i]);
  }
}

}  // namespace Pressora
