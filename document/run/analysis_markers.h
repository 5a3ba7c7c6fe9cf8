#pragma once
// The labelled points of one measured cycle group for the Analysis plot, and the fitted tau
// curve of a ventricular group, built from the group's measurement record (BPAnalysisResult).
// Doc::GetAnalysisMarkers evaluates the record and hands it here; the building itself needs no
// host, so it is kept apart from the document.
#include <string>
#include <vector>

#include "analysis/measure/analysis_result.h"
#include "document/doc/doc.h"

namespace Pressora::AnalysisMarkers {

// The marker labels and notes, from the module's string table.
struct Texts {
  std::wstring edp;             // 111 "EDP"
  std::wstring maxDpDt;         // 112 "Max dP/dt"
  std::wstring maxPressure;     // 113 "Max pressure"
  std::wstring minDpDt;         // 114 "Min dP/dt"
  std::wstring notch;           // 115 "Dicrotic notch"
  std::wstring minPressure;     // 116 "Min pressure"
  std::wstring systolic;        // 117 "Systolic pressure"
  std::wstring diastolic;       // 118 "Diastolic pressure"
  std::wstring notchNotFound;   // 134 "Dicrotic notch not found."
  std::wstring tauFitFailed;    // 135 "Tau curve fit failed."
};

// The texts, loaded from the string table once per process.
const Texts& LoadedTexts();

// The grey of every marker.
constexpr COLORREF kMarkerColour = 0x808080;

// Appends the markers of `e` (sample positions times `interval` seconds) to `markers`, the tau
// curve to tauX/tauY (ventricular, tau fit accepted: ten points per sample from the minimum
// dP/dt to the end of the fit range, both ends included) and sets `note` ("" or the notch /
// tau-fit note). A record without cycles used (e.used <= 0) gives nothing. The record's own
// arterial flag decides which points it has.
void Build(const BPEnums::BPAnalysisResult& e, double interval, const Texts& texts, std::vector<Doc::Marker>& markers,
           std::vector<float>& tauX, std::vector<float>& tauY, std::wstring& note);

}  // namespace Pressora::AnalysisMarkers
