// The list's rows of a few account sets read again and put in place of those it shows, so that one
// change another operator made moves one row over the network rather than the whole list.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "maintenance/qvZTFZRWH_List.h"
#include "platform/data/DataSet.h"
#include "platform/data/Recordset.h"
#include "platform/data/RecordsetRows.h"
#include "platform/data/Variant.h"
#include "services/core/ADOData.h"
#include "services/core/XmlOperator.h"
#include "services/dataaccess/DataAccess.h"

namespace {

std::vector<int32_t> IdsOf(const std::string& text) {
  std::vector<int32_t> ids;
  size_t at = 0;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(at, comma - at);
    if (!item.empty()) ids.push_back(static_cast<int32_t>(std::stol(item)));
    at = comma + 1;
  }
  return ids;
}

bool SameValue(const Variant& a, const Variant& b) {
  if (a.IsNullOrEmpty() || b.IsNullOrEmpty()) return a.IsNullOrEmpty() == b.IsNullOrEmpty();
  return a.Type() == b.Type() && a == b;
}

// The fresh rows written over the loaded rows of their account sets, and loaded rows the answer
// no longer holds deleted, in the rows the dataset already shows: one filter and sort pass, no
// copy of the list. false (nothing changed) when an account set has more rows than before.
bool ChangeRowsInPlace(Recordset& shown, Recordset& fresh, int zt, const std::unordered_set<int64_t>& replaced) {
  std::vector<Recordset::Bookmark> loaded;
  try {
    loaded = RowsWithValues(shown, zt, replaced);
  } catch (const RecordsetError&) {
    return false;  // account sets not held as numbers: the merge finds them
  }
  RecordsetPtr rows = shown.Clone(false);
  std::unordered_map<int64_t, std::vector<Recordset::Bookmark>> loadedOf;
  for (Recordset::Bookmark b : loaded) loadedOf[rows->RowValue(b, zt).ToInt()].push_back(b);
  std::unordered_map<int64_t, std::vector<std::vector<Variant>>> freshOf;
  for (fresh.MoveFirst(); !fresh.Eof(); fresh.MoveNext()) {
    std::vector<Variant> row(size_t(fresh.FieldCount()));
    for (int i = 0; i < fresh.FieldCount(); ++i) row[size_t(i)] = fresh.Value(i);
    auto& of = freshOf[row[size_t(zt)].ToInt()];
    of.push_back(std::move(row));
    if (of.size() > loadedOf[of.front()[size_t(zt)].ToInt()].size()) return false;
  }
  bool changed = false;
  try {
    for (auto& [id, at] : loadedOf) {
      const auto it = freshOf.find(id);
      const size_t kept = it == freshOf.end() ? 0 : it->second.size();
      for (size_t i = 0; i < at.size(); ++i) {
        if (!rows->SetBookmark(at[i])) return false;
        if (i >= kept) {
          rows->Delete();
          changed = true;
          continue;
        }
        const std::vector<Variant>& row = it->second[i];
        for (int f = 0; f < rows->FieldCount(); ++f)
          if (!SameValue(rows->Value(f), row[size_t(f)])) {
            rows->SetValue(f, row[size_t(f)]);
            changed = true;
          }
      }
    }
  } catch (const std::exception&) {
    // A value that does not fit the loaded field: the merge takes the answer's rows whole.
    if (changed) OrderRowsAgain(shown);
    return false;
  }
  if (changed) OrderRowsAgain(shown);
  return true;
}

}  // namespace

// false: the rows could not be read or do not fit the list shown; the caller reads everything.
bool TFram_ZTFZRWH_List::ApplyRowsOf(const std::string& params, const std::vector<int32_t>& accounts) {
  RecordsetPtr shown = ADODataSet1->Active() ? ADODataSet1->Recordset() : nullptr;
  if (!shown || accounts.empty()) return false;
  // Account sets the window's choice leaves out stay out.
  std::vector<int32_t> wanted = accounts;
  try {
    TXMLOperator xml(params);
    const std::vector<int32_t> chosen = IdsOf(xml.GetElementAttr("", "FundID", 0).ToString());
    if (!chosen.empty()) {
      const std::unordered_set<int32_t> in(chosen.begin(), chosen.end());
      std::erase_if(wanted, [&](int32_t id) { return !in.count(id); });
    }
  } catch (const std::exception&) {
    return false;
  }
  RecordsetPtr fresh;
  if (!wanted.empty()) {
    std::string ids;
    for (int32_t id : wanted) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    TXMLOperator ask("<Param/>");
    ask.SetElement("", {"FundID"}, {Variant(ids)});
    Variant result;
    std::string error;
    if (BussinessMethod("Get_Ztfzrwh_List", ask.XmlText(), result, error) < 0) return false;
    fresh = XmlToRecordSet(result.TextView());
    if (!fresh || fresh->FieldCount() != shown->FieldCount()) return false;
    for (int i = 0; i < shown->FieldCount(); ++i)
      if (fresh->FieldIndex(shown->Fields()[i].name) != i) return false;
  }
  const int zt = shown->FieldIndex("L_ZTBH");
  if (zt < 0) return false;
  const std::unordered_set<int64_t> replaced(wanted.begin(), wanted.end());
  if (!fresh) return true;  // none of them in the window's choice: nothing shown changes
  if (ChangeRowsInPlace(*shown, *fresh, zt, replaced)) return true;
  // Added rows: the rows in the server's order (by account set), those asked for replaced by
  // their new state.
  std::vector<std::vector<Variant>> rows;
  rows.reserve(size_t(shown->RecordCount()) + wanted.size());
  auto take = [&](Recordset& from) {
    std::vector<Variant> row(size_t(from.FieldCount()));
    for (int i = 0; i < from.FieldCount(); ++i) row[size_t(i)] = from.Value(i);
    rows.push_back(std::move(row));
  };
  RecordsetPtr all = shown->Clone();
  for (all->MoveFirst(); !all->Eof(); all->MoveNext())
    if (!replaced.count(all->Value(zt).ToInt())) take(*all);
  if (fresh)
    for (fresh->MoveFirst(); !fresh->Eof(); fresh->MoveNext()) take(*fresh);
  std::stable_sort(rows.begin(), rows.end(), [zt](const std::vector<Variant>& a, const std::vector<Variant>& b) {
    return a[size_t(zt)].ToInt() < b[size_t(zt)].ToInt();
  });
  RecordsetPtr merged = Recordset::Create(shown->Fields());
  merged->Reserve(rows.size());
  for (auto& row : rows) merged->AddRow(std::move(row));
  ADODataSet1->SetRecordset(merged);
  return true;
}
