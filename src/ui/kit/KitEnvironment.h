// Environment values the faceplate kit reads: enabled state and scale.
#pragma once

#include "platform/ui/View.h"
