#pragma once
// What several benchmark programs set up alike: the host's shared block with its grid colours, and
// the parameter provider that asks the list for every row.

#include <string>

#include "pubutils/qvPubUtils.h"

// The host block as qvhost fills it: row, alternate row, selected row and state font colours.
inline TGlobalMemoryVariant BenchHostBlock() {
  TGlobalMemoryVariant b{};
  b.GridRowColor = 0xFFFFFF;
  b.GridAltRowColor = 0xD0F0D0;
  b.GridSelectedColor = 0xFFC080;
  b.GridStateFontColor = 0x0000C0;
  return b;
}

// No account set chosen: the list loads every assignment.
inline bool AllRows(void*, std::string& params) {
  params = "<param FundID=\"\" FundName=\"\"/>";
  return true;
}
