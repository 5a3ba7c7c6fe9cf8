#pragma once
// The document and view window types the module registers: the module document and its
// Classifier, Analysis and Table views.
#include "document/doc/doc.h"
#include "views/analysis/analysis_view.h"
#include "views/classifier/classifier_view.h"
#include "views/table/bp_table_view.h"

namespace Pressora::Registration {

using RegisteredDocument = Pressora::Doc;
using RegisteredClassifierView = Pressora::ClassifierView;
using RegisteredAnalysisView = Pressora::AnalysisView;
using RegisteredTableView = Pressora::BPTableViewEx;

}  // namespace Pressora::Registration
