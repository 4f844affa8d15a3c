// Faceplate colours and type: the chassis, brass and jewel palette every screen paints with.
#pragma once

#include "platform/ui/View.h"
