/*
 * Finds rows by the values of one integer column in a single pass, and makes the shared store drop
 * its cached orders after values were changed in place.
 */
#include "platform/data/RecordsetRows.h"

#include <string>

#include "platform/data/RecordsetStore.h"

std::vector<Recordset::Bookmark> RowsWithValues(const Recordset& rs, int field,
                                                const std::unordered_set<int64_t>& values) {
  const RecordsetStore& store = rs.SharedStore();
  if (field < 0 || field >= static_cast<int>(store.columns.size()))
    throw RecordsetError("Item cannot be found in the collection (field " + std::to_string(field) + ")");
  const StoreColumn& c = store.columns[static_cast<size_t>(field)];
  // Bool and Currency cells are also read through IntAt, but are refused here.
  if (c.kind != CellKind::Int)
    throw RecordsetError("Field '" + store.fields[static_cast<size_t>(field)].name + "' is not an integer");
  std::vector<Recordset::Bookmark> rows;
  // Comes after the checks, so a wrong field throws even when no values are given.
  if (values.empty()) return rows;
  for (uint32_t r = 0; r < store.rowCount; ++r)
    if (!store.deleted[r] && !c.nulls[r] && values.count(c.IntAt(r))) rows.push_back(r);
  return rows;
}

void OrderRowsAgain(const Recordset& rs) { rs.SharedStore().Reorder(); }
