// Sort orders of recordsets: "Field [ASC|DESC], ..." read into keys, and the rows put in their order.
#include <algorithm>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "platform/data/AsciiCase.h"
#include "platform/data/RecordsetStore.h"
#include "platform/data/TextCollation.h"

std::vector<SortKey> ParseSort(const RecordsetStore& store, const std::string& sort) {
  std::vector<SortKey> keys;
  size_t p = 0;
  // After the last part p is sort.size() + 1, which ends the loop. An empty part, as after a
  // trailing comma, is visited and skipped.
  while (p <= sort.size()) {
    size_t e = p;
    bool inBracket = false;
    // A comma inside brackets belongs to the name: "[a,b] DESC, c" splits into "[a,b] DESC" and
    // "c".
    while (e < sort.size() && (inBracket || sort[e] != ',')) {
      if (sort[e] == '[') inBracket = true;
      if (sort[e] == ']') inBracket = false;
      ++e;
    }
    std::string part = sort.substr(p, e - p);
    p = e + 1;
    // Strips blanks and control characters. Without the unsigned cast, bytes of 0x80 and above
    // could be negative and be stripped from names too.
    auto trim = [](std::string& s) {
      while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.erase(0, 1);
      while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    };
    trim(part);
    if (part.empty()) continue;
    bool desc = false;
    std::string name = part;
    size_t sp = part.find_last_of(" \t");
    // A part ending in a bracket is all name, so "[Unit desc]" keeps its last word. If the last
    // word is no direction, the whole part stays the name, so an unbracketed name may contain
    // spaces.
    if (sp != std::string::npos && (part.empty() || part.back() != ']')) {
      std::string dir = AsciiLower(part.substr(sp + 1));
      if (dir == "desc" || dir == "asc") {
        desc = dir == "desc";
        name = part.substr(0, sp);
        trim(name);
      }
    }
    // Must follow the removal of the direction: only then does "[a] DESC" end in its bracket.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    int f = store.FieldIndex(name);
    if (f < 0) throw RecordsetError("Invalid sort \"" + sort + "\": unknown field '" + name + "'");
    keys.push_back({f, desc});
  }
  return keys;
}

namespace {

enum class KeyClass { Int, Double, Text };

// Decides how two cells are compared. Bool and Currency are held as integers and compare exactly;
// Decimal is compared as a double; Text and Bytes go by rank.
KeyClass ClassOf(CellKind k) {
  switch (k) {
    case CellKind::Int:
    case CellKind::Bool:
    case CellKind::Currency: return KeyClass::Int;
    case CellKind::Double:
    case CellKind::Date:
    case CellKind::Decimal: return KeyClass::Double;
    default: return KeyClass::Text;
  }
}

template <class K, class Get>
void SortSingle(const StoreColumn& col, bool desc, std::vector<uint32_t>& rows, Get get) {
  // Nulls are set aside and the values copied next to their row numbers, so comparisons need not
  // go back to the column and rows can be overwritten afterwards.
  std::vector<uint32_t> nullRows;
  std::vector<std::pair<K, uint32_t>> v;
  v.reserve(rows.size());
  for (uint32_t r : rows) {
    if (col.nulls[r]) nullRows.push_back(r);
    else v.emplace_back(get(r), r);
  }
  // Descending swaps the comparison instead of reversing an ascending result, so equal values keep
  // their incoming order in both directions.
  if (desc) std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  else std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t w = 0;
  // Null counts as the lowest value. Rows 0, 1, 2 holding 5, null, 3 become 1, 2, 0 ascending and
  // 0, 2, 1 descending.
  if (!desc)
    for (uint32_t r : nullRows) rows[w++] = r;
  for (const auto& p : v) rows[w++] = p.second;
  if (desc)
    for (uint32_t r : nullRows) rows[w++] = r;
}

struct KeyData {
  // Points into the store's columns, which must not be resized while the sort runs.
  const StoreColumn* col;
  KeyClass cls;
  bool desc;
  std::vector<double> numbers;  // decimals, parsed once
  std::vector<uint32_t> ranks;  // texts: their pinyin rank, by row
};

// Texts sort in pinyin order through their ranks (one collation key per distinct text); raw
// bytes keep byte order. A field with captions sorts by the caption of each value (a value
// without one by its own text).
std::vector<uint32_t> TextRanks(const StoreColumn& col, const std::vector<uint32_t>& rows, size_t rowCount,
                                const Recordset::SortCaptions& captions) {
  std::vector<std::string_view> texts;
  texts.reserve(rows.size());
  std::vector<std::string> numberTexts;  // integer keys as text, kept alive for the views
  // The reserve is needed for correctness: if the vector grew, its strings would move, and views
  // of short ones, stored inside the string object, would dangle.
  if (col.kind != CellKind::Text && col.kind != CellKind::Bytes) numberTexts.reserve(rows.size());
  for (uint32_t r : rows) {
    if (col.nulls[r]) {
      // An empty entry keeps texts[i] in step with rows[i]. Its rank is not used, because both
      // sorts place nulls by their flag.
      texts.emplace_back();
    } else if (col.kind == CellKind::Text || col.kind == CellKind::Bytes) {
      texts.push_back(col.TextAt(r));
    } else {
      numberTexts.push_back(std::to_string(col.IntAt(r)));
      texts.push_back(numberTexts.back());
    }
  }
  if (captions) {
    // Remembers what each distinct value is shown as, so the lower-case copy and the caption
    // lookup happen once per value, not once per row.
    std::unordered_map<std::string_view, std::string_view> shown;
    for (std::string_view& t : texts) {
      auto [it, added] = shown.emplace(t, t);
      if (added) {
        // The value's text is lowered before the lookup, so caption keys must be in lower case to
        // be found.
        auto c = captions->find(AsciiLower(std::string(t)));
        if (c != captions->end()) it->second = c->second;
      }
      t = it->second;
    }
  }
  std::vector<uint32_t> ranks =
      col.kind == CellKind::Bytes && !captions ? std::vector<uint32_t>() : textorder::Ranks(texts);
  if (col.kind == CellKind::Bytes && !captions) {
    // idx sorts positions, not the texts. Equal byte strings share a rank, so that a following key
    // can decide between them: b, a, b get ranks 1, 0, 1.
    std::vector<uint32_t> idx(rows.size());
    for (uint32_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) { return texts[a] < texts[b]; });
    ranks.resize(rows.size());
    uint32_t rank = 0;
    for (size_t i = 0; i < idx.size(); ++i) {
      if (i > 0 && texts[idx[i]] != texts[idx[i - 1]]) ++rank;
      ranks[idx[i]] = rank;
    }
  }
  // Ranks come by position in rows, but sorting moves positions, so they are stored by row number.
  // Rows outside the list keep 0 and are not compared.
  std::vector<uint32_t> byRow(rowCount);
  for (size_t i = 0; i < rows.size(); ++i) byRow[rows[i]] = ranks[i];
  return byRow;
}

}  // namespace

void SortRows(const RecordsetStore& store, const std::vector<SortKey>& keys, std::vector<uint32_t>& rows) {
  auto captionsOf = [&](int field) {
    auto it = store.sortCaptions.find(field);
    return it == store.sortCaptions.end() ? Recordset::SortCaptions() : it->second;
  };
  // Captions are texts: an integer key with captions sorts by them (integers only; other kinds
  // keep their own order).
  auto classOf = [&](int field) {
    const StoreColumn& c = store.columns[static_cast<size_t>(field)];
    if (captionsOf(field) && (c.kind == CellKind::Int || c.kind == CellKind::Text || c.kind == CellKind::Bytes))
      return KeyClass::Text;
    return ClassOf(c.kind);
  };
  // A single key needs no general comparator: its values are sorted directly, with the same
  // treatment of nulls and ties as below.
  if (keys.size() == 1) {
    const StoreColumn& col = store.columns[static_cast<size_t>(keys[0].field)];
    bool desc = keys[0].desc;
    switch (classOf(keys[0].field)) {
      case KeyClass::Int: SortSingle<int64_t>(col, desc, rows, [&](uint32_t r) { return col.IntAt(r); }); return;
      case KeyClass::Double: SortSingle<double>(col, desc, rows, [&](uint32_t r) { return col.NumberAt(r); }); return;
      case KeyClass::Text: {
        const std::vector<uint32_t> ranks = TextRanks(col, rows, store.rowCount, captionsOf(keys[0].field));
        SortSingle<uint32_t>(col, desc, rows, [&](uint32_t r) { return ranks[r]; });
        return;
      }
    }
  }
  std::vector<KeyData> kd;
  for (const SortKey& k : keys) {
    KeyData d{&store.columns[static_cast<size_t>(k.field)], classOf(k.field), k.desc, {}, {}};
    if (d.cls == KeyClass::Text) d.ranks = TextRanks(*d.col, rows, store.rowCount, captionsOf(k.field));
    // Parsing text inside the comparator would repeat for each comparison, so decimals are read
    // once here, indexed by row number.
    if (d.col->kind == CellKind::Decimal) {
      d.numbers.resize(store.rowCount);
      for (uint32_t r : rows)
        if (!d.col->nulls[r]) d.numbers[r] = d.col->NumberAt(r);
    }
    kd.push_back(std::move(d));
  }
  // Stable, so rows equal in all keys keep the order in which they came.
  std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
    for (const KeyData& k : kd) {
      bool na = k.col->nulls[a], nb = k.col->nulls[b];
      int c;
      if (na || nb) {
        // Two nulls tie and leave the decision to the next key. A null against a value is lower,
        // and desc turns that round below, which puts nulls last.
        c = na == nb ? 0 : na ? -1 : 1;
      } else {
        switch (k.cls) {
          case KeyClass::Int: {
            int64_t x = k.col->IntAt(a), y = k.col->IntAt(b);
            // Compared rather than subtracted, since the difference of two 64-bit values can
            // overflow.
            c = x < y ? -1 : x > y;
            break;
          }
          case KeyClass::Double: {
            // numbers is filled only for Decimal; Double and Date are read straight from their
            // cells.
            double x = k.numbers.empty() ? k.col->DoubleAt(a) : k.numbers[a];
            double y = k.numbers.empty() ? k.col->DoubleAt(b) : k.numbers[b];
            c = x < y ? -1 : x > y;
            break;
          }
          default: {
            uint32_t x = k.ranks[a], y = k.ranks[b];
            c = x < y ? -1 : x > y;
          }
        }
      }
      if (c) return k.desc ? c > 0 : c < 0;
    }
    return false;
  });
}
