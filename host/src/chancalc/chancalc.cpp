/*
 * Puts a formula on a channel of a recording, either an existing one or one added for it. Both
 * entry points first try the formula on a temporary evaluator, so a text the engine refuses never
 * reaches the document's table. SetFormula then wraps formula and units in a settings object and
 * gives it to the table under the formula calculation's class id. AddFormulaChannel checks the
 * channels named, adds the channel and finishes through SetFormula.
 */
#include "chancalc/chancalc.h"

#include "chancalc/formula.h"
#include "chancalc/table.h"
#include "engine/calc_service.h"
#include "engine/evaluator.h"
#include "engine/parser.h"
#include "framework_object.h"
#include "recording/recording_document.h"

namespace quellmar::chancalc {

namespace {

// Whether the engine takes `formula` on `doc`; why not in `error`.
bool Acceptable(RecordingDocument& doc, Framework& framework, const std::wstring& formula, std::wstring* error) {
  // The evaluator made here serves only for the test and is not the one that later computes the
  // channel.
  auto service = engine::FindCalcService(framework);
  if (!service) {
    if (error) *error = L"the host has no calculation service";
    return false;
  }
  auto evaluator = service->NewEvaluator(static_cast<IKymarDocument*>(&doc));
  HRESULT hr = evaluator->Prepare(formula);
  if (FAILED(hr) && error) *error = evaluator->error();
  return SUCCEEDED(hr);
}

}  // namespace

HRESULT SetFormula(RecordingDocument& doc, LONG channel, const std::wstring& formula, const std::wstring& units,
                   std::wstring* error) {
  if (error) error->clear();
  Framework* framework = doc.calculations().framework();
  if (!framework) return E_UNEXPECTED;
  // Channel indexes start at 0 but the message counts from 1: index 8 in a recording of 8 channels
  // is reported as channel 9.
  if (channel < 0 || channel >= doc.channel_count()) {
    if (error) *error = L"the recording has no channel " + std::to_wstring(channel + 1);
    return E_INVALIDARG;
  }
  if (!Acceptable(doc, *framework, formula, error)) return E_INVALIDARG;
  ChannelCalculations& table = doc.calculations();
  auto settings = Ref<FormulaSettings>::Adopt(new FormulaSettings(framework));
  settings->Set(formula, units);
  HRESULT hr = table.Set(channel, FormulaCalculationClassId(*framework), static_cast<IPersistObject*>(settings.get()));
  if (FAILED(hr) && error) {
    *error = table.last_error();
    // The table's own text wins; this one fills in when the table refuses the arguments without
    // giving a reason.
    if (error->empty() && hr == E_INVALIDARG)
      *error = L"the formula reads a channel the recording lacks, or the channel itself";
  }
  return hr;
}

HRESULT AddFormulaChannel(RecordingDocument& doc, const std::wstring& title, const std::wstring& units,
                          const std::wstring& formula, LONG* channel, std::wstring* error) {
  if (!channel) return E_POINTER;
  *channel = -1;
  if (error) error->clear();
  Framework* framework = doc.calculations().framework();
  if (!framework) return E_UNEXPECTED;
  if (!Acceptable(doc, *framework, formula, error)) return E_INVALIDARG;
  // Channels cannot be taken out again: a formula that names the channel it would become, or
  // one beyond it, is refused before the channel is added.
  try {
    // The tree is walked with an explicit stack instead of recursion. The pointers are borrowed
    // from tree, which has to outlive the loop.
    std::vector<const engine::SyntaxNode*> todo;
    auto tree = engine::ParseExpression(formula);
    todo.push_back(tree.get());
    while (!todo.empty()) {
      const engine::SyntaxNode* n = todo.back();
      todo.pop_back();
      // The new channel would take the index channel_count(): with 4 channels present, indexes 0
      // to 3 may be named, and 4 or higher is refused.
      if (n->kind == engine::SyntaxNode::Kind::Channel && n->channel >= doc.channel_count()) {
        if (error) *error = L"the formula names " + n->text + L", which the recording does not have";
        return E_INVALIDARG;
      }
      for (auto& a : n->args) todo.push_back(a.get());
    }
  } catch (const engine::ParseError& e) {
    if (error) *error = e.Describe();
    return E_INVALIDARG;
  }
  ChannelSpec spec;
  spec.title = title;
  spec.unit = units;
  LONG c = doc.AddChannel(spec);
  HRESULT hr = SetFormula(doc, c, formula, units, error);
  // The index is handed out only once the formula is on the channel; until then *channel stays -1.
  if (SUCCEEDED(hr)) *channel = c;
  return hr;
}

}  // namespace quellmar::chancalc
