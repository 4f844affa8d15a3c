// The brushed-metal fill behind faceplate sections.
#pragma once

#include "platform/ui/View.h"
