#pragma once
// A few rows found and changed in place among many: the list that applies one changed row reads
// one column, not every row's values, and has the orders built again once.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "platform/data/Recordset.h"

// The rows (bookmarks, in store order, deleted ones left out, whatever the filter) whose integer
// field holds one of these values. RecordsetError when the field is unknown or not an integer.
std::vector<Recordset::Bookmark> RowsWithValues(const Recordset& rs, int field,
                                                const std::unordered_set<int64_t>& values);

// Values were changed in place (SetValue): every recordset over these rows filters and sorts them
// anew when it next looks, so a changed row moves to its place and is judged again.
void OrderRowsAgain(const Recordset& rs);
