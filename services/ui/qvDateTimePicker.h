#pragma once
// The date controls of the shared library under their other unit name.
#include "services/ui/qvkDateTimePicker.h"
