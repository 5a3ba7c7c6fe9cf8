#pragma once
// The document and view window types the module registers. The stand-ins named here are
// replaced by the module document and the module's views as they are built.
#include "document/doc/doc.h"
#include "framework/view/interim_views.h"
#include "views/analysis/analysis_view.h"
#include "views/classifier/classifier_view.h"
#include "views/table/bp_table_view.h"

namespace Pressora::Registration {

using RegisteredDocument = Pressora::Doc;
using RegisteredClassifierView = Pressora::ClassifierView;
using RegisteredAnalysisView = Pressora::AnalysisView;
using RegisteredTableView = Pressora::BPTableViewEx;

}  // namespace Pressora::Registration
