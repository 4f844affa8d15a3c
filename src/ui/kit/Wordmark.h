// The product wordmark lettered onto the faceplate.
#pragma once

#include "platform/ui/View.h"
