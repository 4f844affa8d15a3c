// A brief message that rises over the faceplate and fades.
#pragma once

#include "platform/ui/View.h"
