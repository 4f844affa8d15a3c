// The round cap of a footswitch, drawn to fit its pedal.
#pragma once

#include "platform/ui/View.h"
