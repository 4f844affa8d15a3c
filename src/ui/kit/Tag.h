// A small engraved tag that shows an on, off or pending state.
#pragma once

#include "platform/ui/View.h"
