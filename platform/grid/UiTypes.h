#pragma once
// Names of the UI layer the grid's interface uses, and the two it adds: text alignment and the
// mouse button of a mouse event.

#include <cstdint>

#include "platform/ui/Color.h"
#include "platform/ui/Keys.h"

#include "platform/ui/Alignment.h"

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
