// A recessed faceplate panel with a tracked caption and an optional trailing control.
#pragma once

#include "platform/ui/View.h"
