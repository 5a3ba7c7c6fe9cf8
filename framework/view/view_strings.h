#pragma once
// String-table ids of the view texts (resources/strings_views.rc).
#include <windows.h>

constexpr UINT IDS_COPY_CLASSIFIER_VIEW = 103;   // "Copy Cycle Classification View"
constexpr UINT IDS_PRINT_CLASSIFIER_VIEW = 104;  // "Print Classifier View..."
constexpr UINT IDS_COPY_ANALYSIS_VIEW = 108;     // "Copy Analysis View"
constexpr UINT IDS_PRINT_ANALYSIS_VIEW = 109;    // "Print Analysis View..."
constexpr UINT IDS_COPY_TABLE_VIEW = 124;        // "Copy Table View"
constexpr UINT IDS_PRINT_TABLE_VIEW = 125;       // "Print Table View..."
