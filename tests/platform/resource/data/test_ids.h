#pragma once
// Ids shared by the test script and the tests.
#define IDD_SETTINGS 102
#define IDC_LABEL 1001
#define IDC_VALUE 1002
#define IDC_SLIDER (IDC_LABEL + 3)
#define IDB_WARNING 116
#define IDI_ICON 1005
#define IDM_FIRST 1130
#define IDS_HELLO 1
#define IDS_SECOND 2
#define IDS_GERMAN_ONLY 3
#define IDS_LAST_OF_BLOCK 15
#define IDS_FIRST_OF_BLOCK2 16
#define IDS_ENTRY1_OF_BLOCK2 17
#define IDS_FORTY 40
#define IDS_UNICODE 100
#define IDS_LONE 101
