// The quellmar command "tabulon FILE": the last opened document's worksheet as CSV or TSV.
#include "host.h"
#include "recording/recording_document.h"
#include "tabulon/tabulon.h"

namespace quellmar::tabulon {

// Works on the last entry of the workspace's document list. Success and failure each print one
// line, and the result tells them apart.
bool RunTabulonSave(Host& host, const std::string& path) {
  auto documents = host.workspace().Documents();
  if (documents.empty() || !documents.back().host_object) {
    host.app().Print("quellmar: tabulon: no document is open");
    return false;
  }
  Tabulon* sheet = documents.back().host_object->GetTabulon(true);
  std::string error;
  // The null test must come first; without a sheet error stays empty, so the message below brings
  // its own text.
  if (!sheet || !sheet->SaveAs(path, &error)) {
    host.app().Print("quellmar: tabulon: " + (sheet ? error : std::string("the document has no worksheet")));
    return false;
  }
  const Range r = sheet->UsedRange();
  // The last indexes count from 0: lastRow 4 and lastColumn 2 print as "5 rows, 3 columns".
  host.app().Print("tabulon: " + path + " (" + (r.empty ? std::string("empty") : std::to_string(r.lastRow + 1) + " rows, " +
                                                   std::to_string(r.lastColumn + 1) + " columns") + ")");
  return true;
}

}  // namespace quellmar::tabulon
