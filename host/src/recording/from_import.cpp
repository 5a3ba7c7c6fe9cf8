// A recording document from an imported recording.
#include "import/import.h"
#include "recording_document.h"

namespace quellmar {

// Consumes the recording: sample vectors and comments are moved into the document and both lists
// are then cleared, so the caller's object holds neither afterwards.
Ref<RecordingDocument> DocumentFromImport(Framework* framework, std::wstring title, import::Recording&& recording) {
  auto doc = RecordingDocument::Create(framework, std::move(title));
  for (auto& rec : recording.records) {
    // A record may name channels the earlier ones lacked: they join the recording.
    for (size_t c = static_cast<size_t>(doc->channel_count()); c < rec.channels.size(); ++c) {
      // With 2 channels in the document and 3 in this record, just index 2 is added; existing
      // channels keep their title and unit.
      ChannelSpec spec;
      spec.title = rec.channels[c].title;
      spec.unit = rec.channels[c].unit;
      doc->AddChannel(spec);
    }
    RecordSpec spec;
    spec.sample_interval_s = rec.sample_interval_s;
    spec.start_time_s = rec.start_time_s;
    for (auto& ch : rec.channels) {
      spec.channels.push_back(std::move(ch.samples));
      // Pushed in step with the samples, so both lists share the channel's index.
      spec.extremes.push_back({ch.range.known, ch.range.any, ch.range.lo, ch.range.hi});
    }
    doc->AppendRecord(std::move(spec));
  }
  if (recording.has_start_clock) doc->SetStartClock(recording.start_clock_s);
  for (auto& note : recording.comments) doc->notes().push_back(std::move(note));
  recording.records.clear();
  recording.comments.clear();
  return doc;
}

}  // namespace quellmar
