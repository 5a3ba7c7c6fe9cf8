#pragma once
// The detector's services over a host recording document: the host's calculation service (the
// class registry's service GetCalcServiceId, as ICalcEnumClass2), the data-position
// conversions and time texts, the channel's unit text, the comment list and the show-dates
// setting. The module document holds one and hands it to its CycleDetector.
#include <functional>

#include "analysis/detector/cycle_detector.h"

namespace Pressora {

// A new evaluator of the host's calculation service (the class registry's service
// GetCalcServiceId, as ICalcEnumClass2) on `hostDocument`, with one reference for the caller;
// null without the class registry, the service or the document, or when the service makes none.
ICalcEnum* CreateCalcEvaluator(IUnknown* hostDocument);

class HostDetectorServices final : public CycleDetectorHost {
 public:
  // `hostDocument` (not counted) answers IKymarDataDocument and IKymarDocument; `settings`
  // outlives this object; `outOfMemory` shows the out-of-memory message (none: nothing shown).
  HostDetectorServices(IUnknown* hostDocument, const BPSettings* settings, std::function<void()> outOfMemory = {});
  ~HostDetectorServices();
  HostDetectorServices(const HostDetectorServices&) = delete;
  HostDetectorServices& operator=(const HostDetectorServices&) = delete;

  const BPSettings& Settings() override { return *settings_; }
  ICalcEnum* CreateEvaluator() override;
  uint64_t ToDataPosition(LONG sample, LONG record) override;
  void FromDataPosition(uint64_t position, LONG* sample, LONG* record) override;
  std::wstring UnitText(int32_t channel) override;
  IKymarCommentList* CommentList() override;
  std::wstring PositionText(uint64_t position, DWORD flags) override;
  void PositionTexts(const uint64_t* positions, size_t count, DWORD flags, std::vector<std::wstring>& out) override;
  bool ShowDates() override;
  // Keeps the data document's face for the conversions until the matching ReleaseDocument.
  void HoldDocument() override;
  void ReleaseDocument() noexcept override;
  // The module's comment owner id: the registry id of the module's class GUID << 16, plus 1.
  DWORD CycleCommentId() override;
  void ShowOutOfMemory() override;

 private:
  IUnknown* hostDocument_;
  const BPSettings* settings_;
  std::function<void()> outOfMemory_;
  // Held between HoldDocument and ReleaseDocument (counted while holds_ > 0).
  IKymarDataDocument* heldData_ = nullptr;
  int holds_ = 0;
};

}  // namespace Pressora
