// Everything a screen is written with: views, stacks and lazy stacks, shapes, texts, styled texts and symbols,
// buttons, gestures, text fields and keyboard focus, scrolling, timelines, geometry readers, preferences, drag and
// drop, sheets and alerts, sharing, state, bindings to controllers, environment values and the modifiers that
// components take directly. The runtime, the painters, the window back ends and the test harness stay out: screens do
// not reach into them. The runtime's own side of the tree (elements, build services, paint context) lives in
// platform/ui/internal/, which scripts/check-layers lets no file outside platform/ui include.
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/Bind.h"
#include "platform/ui/Color.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Environment.h"
#include "platform/ui/GeometryReader.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/LazyStack.h"
#include "platform/ui/Modifiable.h"
#include "platform/ui/Preference.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Share.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/State.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timeline.h"
#include "platform/ui/View.h"
