// Any text as a filter criteria (first line) and a sort (second line) over a small recordset of
// every cell kind: either a RecordsetError or a filtered, sorted view that walks cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/data/Recordset.h"

namespace {

// Rows follow from the index alone, with no randomness, so the same input always meets the same 24
// rows.
RecordsetPtr MakeRecordset() {
  auto field = [](const char* name, TFieldType t) {
    RsField f;
    f.name = name;
    f.type = t;
    return f;
  };
  RecordsetPtr rs = Recordset::Create({field("L_ZTBH", ftInteger), field("VC_FZR", ftWideString),
                                       field("D_XGSJ", ftDateTime), field("N_JE", ftFloat),
                                       field("B_OK", ftBoolean), field("M_JE", ftCurrency),
                                       field("L_BIG", ftLargeint), field("名称", ftWideString),
                                       field("N_DEC", ftBCD)});
  const char* names[] = {"张三", "O'Brien", "", "a%b_c", "Zz", "100"};
  for (int i = 0; i < 24; ++i) {
    std::vector<Variant> row;
    // The moduli differ so that nulls fall on different rows per column: here 3, 10 and 17, in the
    // next column 4, 9, 14 and 19. Other values run from -3 to 7; row 1 gives 37 % 11 - 3 = 1.
    row.push_back(i % 7 == 3 ? Variant::Null() : Variant(i * 37 % 11 - 3));
    row.push_back(i % 5 == 4 ? Variant::Null() : Variant(std::string(names[i % 6])));
    row.push_back(Variant::FromDate(45000.0 + i * 1.25));
    row.push_back(Variant(i * 0.5 - 2.0));
    row.push_back(Variant(i % 2 == 0));
    row.push_back(Variant::FromCurrency(int64_t(i) * 12345));
    // From row 1 on, the value exceeds 32 bits: 1 << 33 is 8589934592.
    row.push_back(Variant(int64_t(i) << 33));
    row.push_back(Variant(std::string(i % 3 ? "账套" : "x")));
    row.push_back(i % 4 ? Variant::FromDecimal(std::to_string(i) + ".25") : Variant::Null());
    rs->AddRow(std::move(row));
  }
  return rs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecordsetPtr base = MakeRecordset();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string filter = text, sort;
  if (size_t nl = text.find('\n'); nl != std::string::npos) {
    filter = text.substr(0, nl);
    sort = text.substr(nl + 1);
  }
  // The base is built once per process and reused, so each run sets its filter and sort on a
  // clone.
  RecordsetPtr rs = base->Clone(false);
  try {
    // Only RecordsetError counts as a refusal; another exception type escapes and ends the fuzzing
    // run.
    rs->SetFilter(filter);
  } catch (const RecordsetError&) {
    return 0;
  }
  long n = 0;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) ++n;
  // 24 is the row count of MakeRecordset; change both together.
  if (n != rs->RecordCount() || n > 24) std::abort();
  try {
    rs->SetSort(sort);
  } catch (const RecordsetError&) {
    return 0;
  }
  long m = 0;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) ++m;
  // Sorting may reorder the filtered rows but must not change their number.
  if (m != n) std::abort();
  return 0;
}
