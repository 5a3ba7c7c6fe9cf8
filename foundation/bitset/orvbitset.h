#pragma once
#include "quellmar/orvbitset.h"  // IORVBitset is declared once, in the host SDK
