#pragma once
// The quellmar commands over a running host. Everything is printed through the host
// application's output; each function returns false when the command failed.
#include <string>
#include <vector>

#include "device/waveform.h"
#include "host.h"

namespace quellmar {

class SamplingControl;

// Makes the standard streams safe for mixed narrow and wide output: wide streams write UTF-8
// through their own buffers, so narrow stdio output keeps working after them.
QMAPI void PrepareStandardStreams();

// Counts of what the module registered.
QMAPI void PrintSummary(Host& host);
// Registered classes, document classes, view classes, the menu commands with their state, and
// the named messages with the script that sends them.
QMAPI void PrintList(Host& host);
// Opens a document of the module's document class when none is open (and the module
// registered one).
QMAPI void EnsureDocument(Host& host);
QMAPI bool RunMessage(Host& host, const std::string& name);
QMAPI bool RunCommand(Host& host, const std::string& nameOrId);
QMAPI bool RunUnitTests(Host& host);

// Samples from the simulated device into a new document, as fast as the machine allows: one
// record of `seconds` at `rate` samples per second of the chosen channels. The document opens
// like any other (the module's document is made for it and follows the sampling online).
struct SampleOptions {
  double seconds = 10;
  double rate = 1000;
  std::vector<device::Channel> channels{device::Channel::Arterial, device::Channel::Ventricular, device::Channel::Ecg};
  uint64_t seed = 1;
};
QMAPI bool RunSample(Host& host, const SampleOptions& options);
// Prepares and begins the device's run into `target`, which the control has as its target. S_OK:
// the run has begun. Otherwise the target is released again and *why holds the device's or the target's reason
// (empty when it gave none); KYMAR_E_SAMPLING_REFUSED: the target refused (it has said why).
QMAPI HRESULT StartSampling(SamplingControl& control, IUnknown* target, std::wstring* why);
// Opens a recording file through the importer (WFDB .hea or CSV) as a new document, with the
// chosen signals (empty: all) in their order.
QMAPI bool RunOpen(Host& host, const std::string& path, const std::vector<std::wstring>& signals);
// Saves the last opened document to `path` as a document file.
QMAPI bool RunSave(Host& host, const std::string& path);
// What a recording holds: its records (length, rate, start) and channels (unit, range, mean).
QMAPI void PrintRecording(Host& host, const RecordingDocument& recording);

// A category GUID's name for listings ("document class", "view class", ...), or its GUID text.
QMAPI std::string CategoryName(const GUID& category);

}  // namespace quellmar
