// The bar that folds a faceplate section open or shut, with its title and optional action.
#pragma once

#include "platform/ui/View.h"
