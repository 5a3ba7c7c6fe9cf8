#pragma once
// Symbols of libquellmar.so that the quellmar command and tests call.
#define QMAPI __attribute__((visibility("default")))
