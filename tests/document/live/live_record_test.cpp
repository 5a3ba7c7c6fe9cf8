// A record analysed while it is sampled, with the Table view open and a stream kept over the
// record between blocks as the table keeps its streams: no thread reads the record while the
// host appends to it (no work ahead is left running when control goes back to the host, and
// ThreadSanitizer watches the run in the tsan build), what is read during the run is what the
// offline analysis of the finished record gives, and so is what the run ends with, whatever the
// sampling pattern.
#include "analysis/coord/bpcoordinator.h"
#include "document/online/online_support.h"

namespace onlinetest {
namespace {

constexpr LONG kNoLimit = 2147483647;
constexpr size_t kResultBytes = 168;

class LiveRecord : public WithOnlineDocumentAndViews {
 protected:
  // The device at `rate`; the arterial pressure analysed while sampling in groups of `numToAvg`.
  Pressora::Doc* OpenLive(double rate, int32_t numToAvg) {
    Pressora::Doc* doc = Open();
    if (!doc) return nullptr;
    device::WaveformConfig c = Device();
    c.sampleRate = rate;
    EXPECT_EQ(Sampler().Configure(c), "");
    BPSettings& s = doc->Settings();
    s.analyseWhileSampling = true;
    s.sourceChannel = 0;
    s.pressureType = 1;
    s.numToAvg = numToAvg;
    return doc;
  }
  BPEnums::BPCoordinator* Coordinator() {
    return BPEnums::GetBPCoordinator(static_cast<IKymarDocument*>(recording_.get()));
  }
  // Blocks of `block` samples delivered as the test pumps them; records of `length` samples
  // (0: one record until sampling stops), `records` of them.
  static device::SamplingMode Blocks(int32_t block, int64_t length, int32_t records) {
    device::SamplingMode m;
    m.pacing = device::Pacing::Virtual;
    m.recordLength = length;
    m.recordCount = records;
    m.blockSize = block;
    m.timerPeriodMs = 0;
    return m;
  }
  // The measurements of `record` read now through a new stream (every group there is so far).
  std::vector<unsigned char> ReadNow(LONG record) { return Measurements(record); }

  // Measurements read during the run, by record: each must be the start of what the offline
  // analysis gives for its record.
  std::vector<std::pair<LONG, std::vector<unsigned char>>> during_;
  void TakeSnapshot() {
    const LONG r = recording_->record_count() - 1;
    if (r >= 0) during_.emplace_back(r, ReadNow(r));
  }
  void ExpectSnapshotsStartTheOffline(const AnalysisState& offline) {
    size_t nonEmpty = 0;
    for (const auto& [record, bytes] : during_) {
      ASSERT_LT(static_cast<size_t>(record), offline.measurements.size());
      const auto& all = offline.measurements[static_cast<size_t>(record)];
      ASSERT_LE(bytes.size(), all.size()) << "record " << record;
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), all.begin())) << "record " << record << ", "
                                                                       << bytes.size() / kResultBytes << " results";
      if (!bytes.empty()) ++nonEmpty;
    }
    EXPECT_GT(nonEmpty, 0u);
  }
};

// A stream kept over the record being sampled, as the Table view keeps its streams: at each step
// it skips to the newest group and reads it.
class KeptStream {
 public:
  KeptStream(Pressora::Doc* doc, LONG record) {
    double interval = 0;
    LONG length = 0;
    doc->EvaluateAnalysis(record, 0, &interval, &length, &stream_);
  }
  ~KeptStream() {
    if (stream_) stream_->Release();
  }
  KeptStream(const KeptStream&) = delete;
  KeptStream& operator=(const KeptStream&) = delete;
  // Reads group `group` (from 0); whether it came.
  bool Read(LONG group) {
    if (!stream_) return false;
    LONG index = 0, skipped = 0;
    stream_->GetIndex(&index);
    stream_->Skip(group - index, &skipped);
    std::vector<unsigned char> buffer(kResultBytes);
    ULONG count = 0;
    LONG reached = 0;
    stream_->Next(static_cast<LONG>(buffer.size()), kNoLimit, buffer.data(), &count, &reached);
    return count == 1;
  }

 private:
  IEnumEventEx* stream_ = nullptr;
};

// 70 s at 4 kHz (280000 samples, past the 2^18 of the alignment's work ahead) in one record,
// about 84 groups of one cycle (past the 64 measurements one after another of the measurement's
// work ahead), with the Table view open and a stream kept over the record. Twice during the
// run the caches are emptied (as a change of settings would), so that the kept stream measures
// more than 64 groups one after the other over the growing record. After every block no work
// ahead is registered, so none runs while the host appends; then the record, stopped part way
// through a cycle, is analysed offline and the two analyses, and the measurements read during
// the run, agree.
TEST_F(LiveRecord, LongRecordWithTheTableOpenStartsNoWorkAheadAndEqualsTheOfflineAnalysis) {
  Pressora::Doc* doc = OpenLive(4000, 1);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(OpenTable(), nullptr);
  BPEnums::BPCoordinator* coordinator = Coordinator();
  ASSERT_NE(coordinator, nullptr);

  ASSERT_EQ(Begin(Blocks(200, 0, 0)), S_OK);
  std::unique_ptr<KeptStream> kept;
  int64_t nextSecond = 0;
  bool aheadLeft = false, groupsRead = false, emptied = false;
  const int64_t stopAt = 70 * 4000 + 1700;  // part way through a cycle
  while (Sampler().IsSampling() && Sampler().run_samples() < stopAt) {
    ASSERT_GT(Sampler().Pump(), 0);
    if (coordinator->AheadRegistered()) aheadLeft = true;
    if (Sampler().run_samples() < nextSecond) continue;
    nextSecond += 4000;
    pl::automation::RunUntilIdle();
    const LONG record = recording_->record_count() - 1;
    if (!kept) kept = std::make_unique<KeptStream>(doc, record);
    const size_t groups = doc->detector->groups.size();
    if (nextSecond == 4000 * 40 || nextSecond == 4000 * 69) {
      coordinator->InvalidateRange(BPEnums::kInvalidateAll, record, record);
      emptied = true;
    }
    if (groups > 1 && kept->Read(static_cast<LONG>(groups) - 2)) groupsRead = true;
    if (coordinator->AheadRegistered()) aheadLeft = true;
    if (nextSecond % (4000 * 10) == 0) TakeSnapshot();
  }
  kept.reset();
  host_.sampling().StopSampling(0, 0, 0);
  EXPECT_FALSE(aheadLeft);
  EXPECT_TRUE(groupsRead);
  EXPECT_TRUE(emptied);
  ASSERT_EQ(recording_->record_count(), 1);
  EXPECT_GT(recording_->RecordLength(0), LONG{1} << 18);

  const AnalysisState online = State();
  EXPECT_GT(online.groups.size(), 64u);
  doc->Settings().wholeChannel = true;
  doc->RunAnalysis(false);
  const AnalysisState offline = State();
  ExpectSame(online, offline);
  ExpectSnapshotsStartTheOffline(offline);
}

struct Pattern {
  const char* what;
  int32_t block;         // samples per data notification
  int64_t recordLength;  // samples per record; 0: one record until stopped
  int32_t records;
  int64_t stopAt;        // samples of the run after which sampling is stopped; 0: runs to its end
};
void PrintTo(const Pattern& p, std::ostream* out) { *out << p.what; }
const Pattern kPatterns[] = {
    {"blocks_of_7_samples", 7, 0, 0, 24000},
    {"blocks_of_50_ms", 50, 0, 0, 24000},
    {"blocks_of_a_second", 1000, 0, 0, 24000},
    {"blocks_larger_than_a_cycle", 4096, 0, 0, 24576},
    {"a_record_ended_and_a_new_one_started", 50, 12000, 2, 0},
    {"stopped_part_way_through_a_cycle", 50, 0, 0, 20437},
};

// 1 kHz, groups of three cycles, the Table view open and a stream kept over the record being
// sampled; measurements read now and then during the run. Analysis while sampling equals the
// offline analysis afterwards, and what was read during the run starts what the offline analysis
// gives.
class EachPattern : public LiveRecord, public ::testing::WithParamInterface<Pattern> {};

TEST_P(EachPattern, AnalysisWhileSamplingEqualsTheOfflineAnalysis) {
  const Pattern& p = GetParam();
  Pressora::Doc* doc = OpenLive(1000, 3);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(OpenTable(), nullptr);
  ASSERT_EQ(Begin(Blocks(p.block, p.recordLength, p.records)), S_OK);
  std::unique_ptr<KeptStream> kept;
  LONG keptRecord = -1;
  int64_t next = 0;
  while (Sampler().IsSampling() && (p.stopAt == 0 || Sampler().run_samples() < p.stopAt)) {
    ASSERT_GT(Sampler().Pump(), 0);
    if (Sampler().run_samples() < next) continue;
    next += 1500;
    pl::automation::RunUntilIdle();
    const LONG record = recording_->record_count() - 1;
    if (record != keptRecord) {
      kept = std::make_unique<KeptStream>(doc, record);
      keptRecord = record;
    }
    const size_t groups = doc->detector->groups.size();
    if (groups > 0) kept->Read(static_cast<LONG>(doc->detector->groups.back().groupInRecord));
    if (next % 4500 == 0) TakeSnapshot();
  }
  kept.reset();
  if (Sampler().IsSampling()) host_.sampling().StopSampling(0, 0, 0);
  ASSERT_FALSE(Sampler().IsSampling());
  ASSERT_EQ(recording_->record_count(), p.records ? p.records : 1);

  const AnalysisState online = State();
  EXPECT_GE(online.groups.size(), 5u);
  doc->Settings().wholeChannel = true;
  doc->RunAnalysis(false);
  const AnalysisState offline = State();
  ExpectSame(online, offline);
  ExpectSnapshotsStartTheOffline(offline);
}

INSTANTIATE_TEST_SUITE_P(Patterns, EachPattern, ::testing::ValuesIn(kPatterns),
                         [](const ::testing::TestParamInfo<Pattern>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace onlinetest
