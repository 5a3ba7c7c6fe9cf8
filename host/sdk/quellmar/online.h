#pragma once
// Online data: what a recording document tells the objects that follow it while the host
// samples into it, and the sampling control of the host's acquisition device.
//
// A module object registers an IOnlineDataSink with the data document's IKymarOnlineSource.
// While the host samples into that document, every registered sink hears, on the host's
// user-interface thread and in this order:
//
//   CheckOnlineContinuity                     (before a run: may the data be appended?)
//   OnSamplingStart
//   { SetOnlineDataSource  OnOnlineRecordStart  OnOnlineData*  OnOnlineRecordEnd }*
//   OnSamplingStop
//
// The sampling control (IKymarDocument slot 50) starts and stops runs into a sampling target
// (IKymarSamplingTarget, answered by a recording document). Every slot is numbered as its
// callers number it (QueryInterface, AddRef and Release are 0, 1 and 2); slots no caller uses
// are Reserved_NN. The sampling control's id is of the host's own choosing.
#include "quellmar/kymartypes.h"

// The 16 bytes of record information of OnOnlineRecordStart.
struct KymarOnlineRecordInfo {
  LONGLONG deviceSample;  // the device's count of the record's first sample
  double sampleInterval;  // seconds
};
static_assert(sizeof(KymarOnlineRecordInfo) == 16);

// Values of OnSamplingStop: why the run ended (its second argument).
constexpr LONG KYMAR_STOP_REQUESTED = 1;   // StopSampling, or the document let go of the device
constexpr LONG KYMAR_STOP_COMPLETED = 2;   // the mode's last record is full
constexpr LONG KYMAR_STOP_DEVICE_FAILED = 3;
constexpr LONG KYMAR_STOP_REFUSED = 4;     // the document refused a record

// An object that follows the data sampled into a recording document.
struct IOnlineDataSink : IUnknown {
  // 3: before a run: *mayAppend VARIANT_FALSE refuses it, with the reason as a new string in
  //    *message (null: no text). The host sets *message to null and *mayAppend to VARIANT_TRUE
  //    before it asks.
  virtual HRESULT STDMETHODCALLTYPE CheckOnlineContinuity(IORVString** message, VARIANT_BOOL* mayAppend) noexcept = 0;
  // 4: a run starts; `channelCount` channels receive data. `a` and `b` are 0.
  virtual HRESULT STDMETHODCALLTYPE OnSamplingStart(LONG channelCount, LPARAM a, LPARAM b) noexcept = 0;
  // 5: a record starts: its index in the document, its key, its start (seconds from the
  //    start of the recording), its information, its first sample counted over the document's
  //    records one after the other, its number within the run (from 0) and whether it may be
  //    analysed (VARIANT_TRUE for the device's records). The record is the document's online
  //    record (IKymarDataDocument slots 3 and 4) until its end.
  virtual HRESULT STDMETHODCALLTYPE OnOnlineRecordStart(LONG record, LPARAM recordKey, double startTime,
                                                        const KymarOnlineRecordInfo* info, LONGLONG absoluteStart,
                                                        LONG runRecord, VARIANT_BOOL analysable) noexcept = 0;
  // 6: `count` new samples of every channel of the open record; readers of the record made
  //    before see them.
  virtual HRESULT STDMETHODCALLTYPE OnOnlineData(LONG count) noexcept = 0;
  // 7: the record ended with `samples` samples; `recordKey` is its key.
  virtual HRESULT STDMETHODCALLTYPE OnOnlineRecordEnd(LONG record, LPARAM samples, LPARAM recordKey) noexcept = 0;
  // 8: the run ended: `failed` nonzero when it ended without being asked to (a device failure
  //    or a refused record), `reason` a KYMAR_STOP_ value, `samples` the samples of the run.
  virtual HRESULT STDMETHODCALLTYPE OnSamplingStop(LONG failed, LPARAM reason, LPARAM samples) noexcept = 0;
  // 9: a further notification of a record (the host sends none).
  virtual HRESULT STDMETHODCALLTYPE OnOnlineNotify(LONG record, LPARAM a, LPARAM b) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  // 12: before each record start: the record's object (IKymarRecordObject) as the source of
  //     its data; a sink that keeps it holds a reference and lets go of it at the record end.
  virtual HRESULT STDMETHODCALLTYPE SetOnlineDataSource(IUnknown* source) noexcept = 0;
  // 13, 14: two numbers a sink reports (the host does not ask them).
  virtual HRESULT STDMETHODCALLTYPE GetOnlineValue(LONG* value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOnlineValue2(LPARAM a, LPARAM b, LPARAM c, LONG* value) noexcept = 0;

 protected:
  ~IOnlineDataSink() = default;
};
PL_INTERFACE_ID(IOnlineDataSink, "{C4AEA2A0-0F3D-11D4-80F2-00A0C9E26433}");

// The online face of a data document (QueryInterface of IKymarDataDocument).
struct IKymarOnlineSource : IUnknown {
  // 3: registers a sink (the document holds a reference to it until it is unregistered or the
  //    document closes) and gives its cookie (never 0) in *cookie when that is not null. A sink
  //    registered already keeps its cookie (S_FALSE).
  virtual HRESULT STDMETHODCALLTYPE RegisterSink(IOnlineDataSink* sink, DWORD* cookie) noexcept = 0;
  // 4: unregisters the sink of `cookie`; it hears nothing more. E_INVALIDARG for a cookie no
  //    sink has.
  virtual HRESULT STDMETHODCALLTYPE UnregisterSink(DWORD cookie) noexcept = 0;

 protected:
  ~IKymarOnlineSource() = default;
};
PL_INTERFACE_ID(IKymarOnlineSource, "{91BC9AF0-D20B-11D3-80E8-00A0C9E26433}");

// The face of a document (or record) the sampling control samples into. It has no operations
// of its own: it is handed to ISamplingControl slots 28 and 29.
struct IKymarSamplingTarget : IUnknown {
 protected:
  ~IKymarSamplingTarget() = default;
};
PL_INTERFACE_ID(IKymarSamplingTarget, "{53E49453-8EE6-11D2-8211-00C0DFE13362}");

// The result of a preparation the target refused (a sink's continuity check): the host has
// shown the reason already, callers stay silent.
constexpr HRESULT KYMAR_E_SAMPLING_REFUSED = static_cast<HRESULT>(0xA004820Fu);
// ISamplingControl::SetSamplingMode: bit 31 of `mode` paces the run in real time (else as fast
// as the host pumps); the low 31 bits give the samples per record (0: one record until
// sampling stops).
constexpr DWORD KYMAR_SAMPLING_REAL_TIME = 0x80000000;
// ISamplingControl::SelectChannels: every channel of the device.
constexpr DWORD KYMAR_ALL_CHANNELS = 0x80000000;

// The host's sampling control of its acquisition device (IKymarDocument slot 50). String
// outputs are new strings (null: no text).
struct ISamplingControl : IUnknown {
  // 3: the control of the current device, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetSampler(ISamplingControl** sampler) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  // 6: the number of devices present.
  virtual HRESULT STDMETHODCALLTYPE GetDeviceCount(LONG reserved, LONG* count) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  // 15: VARIANT_TRUE while a run is going on.
  virtual HRESULT STDMETHODCALLTYPE IsSampling(LONG reserved, VARIANT_BOOL* sampling) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  // 19: checks that a run can start and asks the target's continuity. S_OK with *goOn
  //     VARIANT_TRUE: call slot 20. KYMAR_E_SAMPLING_REFUSED: the target refused (the host
  //     has shown why). Other failures: *error says why (E_UNEXPECTED while sampling, E_FAIL
  //     without a target).
  virtual HRESULT STDMETHODCALLTYPE PrepareSampling(LONG reserved, VARIANT_BOOL* goOn, IORVString** error) noexcept = 0;
  // 20: starts the prepared run (E_UNEXPECTED when it was not prepared).
  virtual HRESULT STDMETHODCALLTYPE BeginSampling(LONG reserved, LONG reserved2, IORVString** error) noexcept = 0;
  // 21: ends the run (the open record ends, then the run); S_FALSE when none runs.
  virtual HRESULT STDMETHODCALLTYPE StopSampling(LONG reserved, LPARAM a, LPARAM b) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_22() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_23() noexcept = 0;
  // 24: the mode of the next run (KYMAR_SAMPLING_REAL_TIME and samples per record) and the
  //     records per run (0: until sampling stops). E_UNEXPECTED while sampling.
  virtual HRESULT STDMETHODCALLTYPE SetSamplingMode(LONG reserved, DWORD mode, LONG records) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_25() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_26() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_27() noexcept = 0;
  // 28: the target of the next run (an object that answers IKymarSamplingTarget; the control
  //     holds a reference to it until it is released or replaced). Replacing the target of a
  //     running run ends that run first. E_INVALIDARG for an object the host cannot sample
  //     into.
  virtual HRESULT STDMETHODCALLTYPE SetTarget(LONG reserved, IUnknown* target) noexcept = 0;
  // 29: lets go of `target` (ending its run); S_FALSE when it is not the target.
  virtual HRESULT STDMETHODCALLTYPE ReleaseTarget(LONG reserved, IUnknown* target) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_30() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_31() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_32() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_33() noexcept = 0;
  // 34: the channels the next run records: bit i for the device's channel i, or
  //     KYMAR_ALL_CHANNELS. E_INVALIDARG for no channel, E_UNEXPECTED while sampling.
  virtual HRESULT STDMETHODCALLTYPE SelectChannels(LONG reserved, DWORD channels) noexcept = 0;

 protected:
  ~ISamplingControl() = default;
};
PL_INTERFACE_ID(ISamplingControl, "{8E5B2B61-3C1F-4C57-9A0E-6B2D4F1E7A93}");
