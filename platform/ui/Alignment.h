#pragma once
// Text alignment of labels, columns and cells.

#include <cstdint>

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
