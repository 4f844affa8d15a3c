// A jewel lamp that glows with a level.
#pragma once

#include "platform/ui/View.h"
