#pragma once
// Symbols of libplatform.so that other images call are marked PLAPI; everything else in the
// platform stays hidden (the build uses -fvisibility=hidden).
#define PLAPI __attribute__((visibility("default")))
