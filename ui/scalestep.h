#pragma once
// Steps of the 1-2-5 series (zoom steps of the trace drawing).

// Replaces a positive value by the next higher step (1 -> 2 -> 5 -> 10 ...) and returns it; a
// value that rounds to a whole decade (9.5 to 10) goes to 20 times the lower decade. A value that
// is not positive (or not finite) is left as it is.
double ScaleStepUp(double& value);
// Replaces a positive value by the next lower step (10 -> 5 -> 2 -> 1 -> 0.5 ...) and returns it;
// a value that is not positive (or not finite) is left as it is.
double ScaleStepDown(double& value);
