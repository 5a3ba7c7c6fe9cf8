/*
 * Numbers the test dialogs' controls; IDC_FAST to IDC_OFF stay consecutive for loops.
 */
#pragma once
#define IDC_NAME 101
#define IDC_COUNT 102
#define IDC_ENABLED 103
#define IDC_FAST 104
#define IDC_SLOW 105
#define IDC_OFF 106
#define IDC_UNIT 107
#define IDC_ITEMS 108
#define IDC_BAR 109
#define IDC_NOTE 110
