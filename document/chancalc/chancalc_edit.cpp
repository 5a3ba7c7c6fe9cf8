// ChanCalc::EditSettings: the host asks the calculation class to let the user edit the settings
// of the calculation on a channel.
#include <new>
#include <vector>

#include "analysis/coord/bpcoordinator.h"
#include "analysis/settings/bpsettings.h"
#include "document/chancalc/chancalc.h"
#include "foundation/resstring.h"
#include "framework/com/object_root.h"
#include "framework/events/message_handler.h"
#include "framework/services/host_wrappers.h"
#include "framework/services/msgid.h"
#include "quellmar/hostapp.h"
#include "quellmar/messages.h"

namespace Pressora {

namespace {

// The message ids of the refusal box and of the new output range.
inline constexpr GUID GUID_ChanCalcMessageBox = pl::guid("{5ED9BB5A-ACD7-494B-AC35-A6BE84093525}");
constexpr DWORD kOutputRangeMessageId = 0x800C004A;
constexpr LONG kOutputRangeTag = 817;
constexpr UINT kRefusedTextId = 2501;
constexpr UINT kCaptionId = 100;

// The payload of the output-range message: the tag, the channel and the range of the raw
// samples.
struct OutputRangePayload {
  LONG tag;
  LONG channel;
  double upper;
  double lower;
};

template <class I>
I* QueryFace(IUnknown* object) noexcept {
  if (!object) return nullptr;
  void* face = nullptr;
  if (FAILED(object->QueryInterface(iid_of<I>::value, &face))) return nullptr;
  return static_cast<I*>(face);
}

void ShowRefusal(IUnknown* hostApplication) {
  HWND owner = nullptr;
  if (ORV::COMPtr<IZELHostApplication> app{QueryFace<IZELHostApplication>(hostApplication)}) app->GetMainWindow(&owner);
  HMODULE module = AnalysisModuleInstance();
  ORV::String text = ORV::LoadResString(module, kRefusedTextId, true);
  ORV::String caption = ORV::LoadResString(module, kCaptionId, true);
  HostMessageBox(owner, text.c_str(), caption.c_str(), MB_ICONSTOP | MB_OK,
                 MsgIdClass<GUID_ChanCalcMessageBox, 0>::Id(), S_OK);
}

}  // namespace

HRESULT ChanCalc::EditSettings(HWND parent, IUnknown* hostApplication, IUnknown* hostDocument, IUnknown* timeRange,
                               LONG channel, IUnknown* currentSettings, IUnknown** newSettings) noexcept {
  if (!newSettings) return E_POINTER;
  *newSettings = nullptr;
  try {
    // The document's analysis settings.
    ORV::COMPtr<IKymarDocument> doc(QueryFace<IKymarDocument>(hostDocument));
    ORV::COMPtr<IKymarDataDocument> data;
    if (doc) doc->GetDataDocument(data.Out());
    BPSettings documentSettings;
    documentSettings.SetDefaults();
    BPEnums::BPCoordinator* coordinator = data ? BPEnums::GetBPCoordinator(data.Get()) : nullptr;
    if (coordinator) documentSettings = coordinator->settings;
    // The ECG input of the range computed below, as Setup decides it.
    {
      ORV::COMPtr<IKymarRecordData> records(QueryFace<IKymarRecordData>(data.Get()));
      documentSettings.ecgValid = CalcUsesEcg(documentSettings, records.Get());
    }

    // A channel the analysis reads from cannot show its results.
    if (coordinator) {
      ORV::COMPtr<IKymarChannelList> channels(QueryFace<IKymarChannelList>(data.Get()));
      if (ChannelDependsOn(channels.Get(), documentSettings.sourceChannel, channel) ||
          (documentSettings.edpFromEcg && ChannelDependsOn(channels.Get(), documentSettings.ecgChannel, channel))) {
        ShowRefusal(hostApplication);
        return S_FALSE;
      }
    }

    // The settings edited: a copy of the current ones (only this module's), or the defaults.
    ChanCalcSettings edited;
    if (currentSettings) {
      ChanCalcSettings* current = ChanCalcSettings::FromUnknown(currentSettings);
      if (!current) return E_INVALIDARG;
      edited = *current;
    }
    const bool arterial = documentSettings.pressureType != 0;
    const int32_t last = arterial ? BPSettings::kArterialTypeCount - 1 : BPSettings::kVentricularTypeCount - 1;
    if (edited.measurementType > last) edited.measurementType = 0;

    if (!RunChanCalcDialog(parent, edited, documentSettings, hostDocument)) return S_FALSE;

    // The host document hears the raw range of the channel's output.
    if (ORV::COMPtr<IMessageHandler> handler{QueryFace<IMessageHandler>(hostDocument)}) {
      ZELMessageSender sender;
      sender.Connect(handler.Get(), false);
      const ZELPayloadDescriptor<OutputRangePayload> message{
          kOutputRangeMessageId, 0, {kOutputRangeTag, channel, 32000.0, -32000.0}};
      sender.SendMessageFromDescriptor(message);
      sender.Disconnect();
    }

    if (edited.autoScale) {
      ORV::String expression = documentSettings.ChannelCalcExpr(edited.measurementType);
      std::vector<CCalcEnumSourceInfo> sources;
      sources.push_back({channel, KYMAR_CALC_SOURCE_VALUES, KYMAR_CALC_SOURCE_ALL});
      if (documentSettings.edpFromEcg && documentSettings.ecgValid && !arterial)
        sources.push_back({documentSettings.ecgChannel, KYMAR_CALC_SOURCE_VALUES, KYMAR_CALC_SOURCE_ALL});
      LONG start = 0, end = 0x7FFFFFFF;
      if (ORV::COMPtr<IKymarTimeRange> range{QueryFace<IKymarTimeRange>(timeRange)}) range->GetRange(&start, &end);
      float maximum = 0.0f, minimum = 0.0f;
      if (SUCCEEDED(ComputeChannelCalcRange(static_cast<LONG>(sources.size()), sources.data(), ChanCalcClassObject(),
                                            BPEnums::GetCalcServiceId(), edited, expression, hostDocument, channel,
                                            start, end, &maximum, &minimum))) {
        edited.outputMaximum = maximum;
        edited.outputMinimum = minimum;
      }
    }

    auto* out = new ChanCalcSettings(edited);
    out->AddRef();
    *newSettings = static_cast<IPersistObject*>(out);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace Pressora
