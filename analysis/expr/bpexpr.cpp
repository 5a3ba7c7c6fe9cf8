// The expression texts the module hands to the host's calculation engine, built from the
// settings. The engine builds the chain of enumerators the text names; the blanks are part of
// the texts and are reproduced exactly (other code compares them). Numbers are written in the
// classic locale: integers in decimal without grouping, doubles in the stream's default format
// with 6 significant digits (20, 0.05, 1e-05, 1.23457e+06). Channel numbers are 1-based.
#include <algorithm>

#include "analysis/settings/bpsettings.h"
#include "foundation/resstring.h"
#include "foundation/streams.h"

namespace {

// Periods and smoothing at or below this count as absent.
constexpr double kPresentLimit = 1e-10;
// The longest cycle period handed to BPAverage, seconds.
constexpr double kMaxPeriodLimit = 600.0;

using Text = ORV::Automation::ClassicOStringStream;

// "Ch" and the 1-based channel number.
void Channel(Text& s, int32_t channel) { s << L"Ch" << (static_cast<int64_t>(channel) + 1); }

// The peak detector's arguments after its source: the height and, when present, the period.
void PeakLimits(Text& s, const BPSettings& b) {
  s << L" , " << b.minPeakHeight;
  if (b.minPeakPeriod > kPresentLimit) s << L" , " << b.minPeakPeriod;
}

}  // namespace

ORV::String BPSettings::SourceExpr() const {
  Text s;
  if (smoothingSec > kPresentLimit) {
    s << L"SmoothSec( ";
    Channel(s, sourceChannel);
    s << L" , " << smoothingSec << L")";
  } else {
    Channel(s, sourceChannel);
  }
  return s.str();
}

ORV::String BPSettings::PeakCycExpr() const {
  Text s;
  s << L"PeakCyc( " << SourceExpr();
  PeakLimits(s, *this);
  s << L")";
  return s.str();
}

ORV::String BPSettings::CommentExpr(int32_t channel, int32_t generatorChannel) const {
  Text s;
  s << L"EventInterp(BPCom(peakcyc( ";
  if (channel == -1)
    s << SourceExpr();
  else
    Channel(s, channel);
  PeakLimits(s, *this);
  s << L")" << L", " << std::min<int64_t>(static_cast<int64_t>(generatorChannel) + 1, 32) << L", "
    << (static_cast<int64_t>(channel) + 1) << L" )" << L",1)";
  return s.str();
}

ORV::String BPSettings::AlignExpr() const {
  Text s;
  s << (pressureType != 0 ? L"BPAlignA(" : L"BPAlignV(");
  Channel(s, sourceChannel);
  s << L" , " << L" BPRegion( ";
  Channel(s, sourceChannel);
  s << L" , " << PeakCycExpr() << L" ," << regionStartRecord << L" , " << regionStartSample << L" , "
    << regionEndRecord << L" , " << regionEndSample << L" )" << L" )";
  return s.str();
}

ORV::String BPSettings::AverageExpr() const {
  Text s;
  s << L"BPAverage( ";
  Channel(s, sourceChannel);
  s << L" , " << AlignExpr() << L" , " << numToAvg << L" , ";
  if (classifyAllGood) {
    // No height limits, periods up to the longest.
    s << L"0 , -1 , 0 , " << kMaxPeriodLimit;
  } else {
    s << std::max(minHeight, 0.0) << L" , " << std::max(maxHeight, 0.0) << L" , " << std::max(minPeriod, 0.0)
      << L" , " << std::max(std::min(maxPeriod, kMaxPeriodLimit), 0.0);
  }
  s << L" )";
  return s.str();
}

ORV::String BPSettings::AnalysisExpr(int32_t type, int32_t endOfRecordNan) const {
  Text s;
  s << (pressureType != 0 ? L"BPAnalysisA( " : L"BPAnalysisV( ") << AverageExpr() << L" , ";
  if (edpFromEcg && ecgValid && pressureType == 0) {
    s << L" ";
    Channel(s, ecgChannel);
    s << L" , ";
  } else {
    s << L" 0 , ";
  }
  const int ecgMode = !edpFromEcg ? 0 : (ecgTriggerOnMax ? 1 : 2);
  s << type << L" , 1" << L" , " << (tauWithoutB ? 0 : 1) << L" , " << tauFitEnd << L" , " << ecgMode << L", "
    << endOfRecordNan << L", " << dicroticNotch << L" )";
  return s.str();
}

ORV::String BPSettings::ChannelCalcExpr(int32_t type) const {
  Text s;
  if ((type == 12 && pressureType == 1) || (type == 15 && pressureType == 0))
    s << L"BPShowAverage( " << AverageExpr() << L" )";
  else
    s << L"EventInterp( " << AnalysisExpr(type, 1) << L" )";
  return s.str();
}

ORV::String BPSettings::GetMeasurementName(int32_t type) const {
  static constexpr UINT kArterial[kArterialTypeCount] = {3000, 3001, 3002, 3003, 3004, 3005,
                                                         3006, 3007, 3008, 3009, 3011};
  UINT id = 0;
  if (pressureType == 1) {
    if (type >= 0 && type < kArterialTypeCount) id = kArterial[type];
  } else if (type >= 0 && type < kVentricularTypeCount) {
    id = 3050 + static_cast<UINT>(type);
  }
  if (id == 0) return ORV::String(L"?");
  return ORV::LoadResString(AnalysisModuleInstance(), id, true);
}
