#pragma once
// The host's channel calculator (IKymarChannelCalculator): the object a channel calculation
// aggregates to have the host compute its samples. The calculation binds it to an evaluator of
// the calculation service, gives it the expression, the sources and the inverse scaling, and
// binds it to its output channel through the channel list; the document's channel
// calculations (table.h) then ask it for the values of each record.
//
// It also answers ICalculation for the calculation that aggregates it: set-up with a settings
// object (passed on to the calculation's IChannelCalc::Setup), taking it off its channel and
// the class id.
//
// The units objects of calculated channels (channel list slot 4) are here too.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/chancalc.h"
#include "quellmar/recording.h"
#include "tracked.h"

namespace quellmar::chancalc {

class ChannelCalculations;

inline constexpr IID IID_HostCalculatorSelf = pl::guid("{42F46038-DD37-4BBB-B91B-A1EA8C6AF0BB}");
inline constexpr IID IID_HostCalcUnitsSelf = pl::guid("{0291F023-DC69-4F42-96F2-8B5B5DF92086}");

// Channel list slot 4: the output scaling and the units text of a calculated channel, as the
// calculation describes it for one record.
class QMAPI HostCalcUnits final : public IUnknown, public Tracked {
 public:
  HostCalcUnits(const KymarOutputScaling& scaling, std::wstring units)
      : Tracked("CalcUnits"), scaling_(scaling), units_(std::move(units)) {}
  QM_IUNKNOWN_METHODS
  // The units object behind an interface, or null.
  static HostCalcUnits* From(IUnknown* object);
  const KymarOutputScaling& scaling() const { return scaling_; }
  const std::wstring& units() const { return units_; }
  std::string Describe() const override { return "CalcUnits \"" + Narrow(units_) + "\""; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_HostCalcUnitsSelf) return static_cast<IUnknown*>(this);
    return nullptr;
  }
  KymarOutputScaling scaling_;
  std::wstring units_;
};

class QMAPI HostCalculator final : public IKymarChannelCalculator,
                                   public ICalculation,
                                   public IKymarCalculatorOutput,
                                   public Tracked {
 public:
  // A new calculator aggregated by `outer` (null: not aggregated). Returns its non-delegating
  // unknown with one reference (the outer's, when there is one).
  static IUnknown* Create(IUnknown* outer);
  // The calculator behind any of its faces, or behind the calculation that aggregates it; null
  // for anything else.
  static HostCalculator* From(IUnknown* object);

  // The delegating unknown of the three faces (the outer's, when aggregated).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // IKymarChannelCalculator
  HRESULT STDMETHODCALLTYPE SetSources(LONG count, const CCalcEnumSourceInfo* sources,
                                       const KymarInverseScaling* scaling) noexcept override;
  HRESULT STDMETHODCALLTYPE SetExpression(IORVString* expression) noexcept override;
  HRESULT STDMETHODCALLTYPE Bind(IUnknown* classObject, LONG outputChannel, IUnknown* hostContext,
                                 ICalcEnum* evaluator) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRange(IUnknown* hostDocument, LONG start, LONG end, float* maximum, float* minimum,
                                     LONG reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE Unbind() noexcept override;
  // ICalculation
  HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown* settings, DWORD mask) noexcept override;
  HRESULT STDMETHODCALLTYPE Detach() noexcept override;
  HRESULT STDMETHODCALLTYPE GetClassId(LONG* classId) noexcept override;
  // IKymarCalculatorOutput
  HRESULT STDMETHODCALLTYPE GetOutputChannel(LONG* channel) noexcept override;

  QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08) QM_RESERVED(09)
  QM_RESERVED(11) QM_RESERVED(12)

  // --- The host's side ---
  LONG output_channel() const { return output_; }
  DWORD class_id() const { return class_id_; }
  void set_class_id(DWORD id) { class_id_ = id; }
  // The object that aggregates the calculator (the calculator's own unknown when none does).
  IUnknown* outer() const { return outer_; }
  // True when an evaluator is bound and has taken the expression.
  bool ready() const { return evaluator_ && parsed_; }
  // Why the last expression, record or range failed ("" after a success).
  const std::wstring& error() const { return error_; }
  // The channels the calculation reads: its sources and the channels its expression names,
  // each once, in ascending order.
  std::vector<LONG> SourceChannels() const;
  // The channel whose values the calculation gives unchanged, or -1: the host's evaluator over
  // an expression that is one channel ("Ch2"), with no other source and no usable scaling.
  LONG CopiedChannel() const;
  // The inverse scaling when it is usable (a finite, non-zero factor and a finite offset).
  bool has_scaling() const { return usable_; }
  const KymarInverseScaling& scaling() const { return scaling_; }

  // How Compute hands out the values.
  enum class Output {
    // As the channel holds them: the values as the expression gives them, bit for bit. The
    // inverse scaling describes the channel (the range its raw -32000 and +32000 stand for);
    // the scaled sample is kept as a number, not rounded to a 16-bit step nor stopped at the
    // ends of that range, so the value it stands for is the measurement's own.
    kChannel,
    // After the inverse scaling, not rounded (the range request's values).
    kScaled,
  };
  // The expression's values over one record of `data` (`length` samples; positions past the
  // end of the expression's output are NaN). E_UNEXPECTED before the calculator is ready; the
  // evaluator's failure (the record lacks a channel, the output is not a value stream) with
  // error() set.
  HRESULT Compute(IKymarRecordData* data, LONG record, LONG length, Output mode, std::vector<float>* values);
  // Compute in two steps: the expression's values as it gives them, then the scaling of the
  // output mode applied to them in place.
  HRESULT Evaluate(IKymarRecordData* data, LONG record, LONG length, std::vector<float>* values);
  void Scale(Output mode, std::vector<float>* values) const;
  // Evaluate block by block: `sink` gets the record's values in order, in blocks of at most a
  // few thousand, `length` in all when the answer is S_OK (on a failure what it got is to be
  // dropped). No whole record's values are held anywhere.
  // With `runs`, an expression whose values come by runs of one value (a measurement's step
  // channel) hands them to `runs` as (value, count) instead, never written out sample by
  // sample; the sinks together get the record's values in order either way.
  using BlockSink = void (*)(void* context, const float* values, size_t count);
  using RunSink = void (*)(void* context, float value, size_t count);
  HRESULT EvaluateBlocks(IKymarRecordData* data, LONG record, LONG length, BlockSink sink, void* context,
                         RunSink runs = nullptr);
  void Scale(Output mode, float* values, size_t count) const;
  // The value one expression value `v` stands for in the output mode (inline: the channel
  // calculations call it for every run of a channel).
  float ScaleOne(Output mode, float v) const {
    if (mode == Output::kChannel || !usable_ || std::isnan(v)) return v;
    return static_cast<float>((static_cast<double>(v) + scaling_.offset) * scaling_.factor);
  }
  // The expression text the calculator was given.
  const std::wstring& expression() const { return expression_; }

  // The document's channel calculations that compute this calculator's channel, or null.
  ChannelCalculations* table() const { return table_; }
  void set_table(ChannelCalculations* table) { table_ = table; }
  // Lets go of the evaluator (the document closes, or the calculation left its channel).
  void DropEvaluator() { evaluator_.Reset(); }

  std::string Describe() const override;

 protected:
  void Dispose() noexcept override;

 private:
  // The non-delegating unknown.
  class Inner final : public IUnknown {
   public:
    explicit Inner(HostCalculator* self) : self_(self) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return self_->AddRefTracked(); }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return self_->ReleaseTracked(); }

   private:
    HostCalculator* self_;
  };

  explicit HostCalculator(IUnknown* outer);
  HRESULT Parse();

  Inner inner_;
  IUnknown* outer_;
  Ref<ICalcEnum> evaluator_;
  IUnknown* host_context_ = nullptr;  // borrowed: the channel list of the recording
  std::wstring expression_;
  bool parsed_ = false;
  std::wstring error_;
  std::vector<CCalcEnumSourceInfo> sources_;
  KymarInverseScaling scaling_{1.0, 0.0};
  bool usable_ = false;  // has_scaling(), decided when the scaling is given
  LONG output_ = -1;
  DWORD class_id_ = 0;
  ChannelCalculations* table_ = nullptr;  // set while the calculator computes a channel
};

}  // namespace quellmar::chancalc
