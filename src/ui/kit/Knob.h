// A rotary knob that turns by vertical drag and goes home on a double tap.
#pragma once

#include "platform/ui/View.h"
