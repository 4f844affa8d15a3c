// A slim signal meter that fills with a level.
#pragma once

#include "platform/ui/View.h"
