#pragma once
// TSeparatorGadget lives with TGadget.
#include "owl/gadget.h"
