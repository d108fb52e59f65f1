// Any text as a business answer: XmlToRecordSet either refuses it or gives a recordset whose
// every value can be read, also as a dataset's display texts, and which writes back to a text
// that reads again to the same shape and writes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/data/DataSet.h"
#include "platform/data/RecordsetXml.h"
#include "services/core/ADOData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RecordsetPtr rs = XmlToRecordSet(text);
  if (!rs) return 0;
  long rows = 0;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    for (int f = 0; f < rs->FieldCount(); ++f) {
      Variant v = TzxADOData::GetFieldValue(*rs, f);
      if (!v.IsNullOrEmpty()) (void)v.ToString();
    }
    ++rows;
  }
  if (rows != rs->RecordCount()) std::abort();
  {
    TADODataSet ds;
    ds.SetRecordset(rs);
    for (ds.First(); !ds.Eof(); ds.Next())
      for (int f = 0; f < ds.FieldCount(); ++f) (void)ds.Fields(f)->DisplayText();
  }
  // Written back, it reads again with the same fields, rows, pending deletes and children, and a
  // second save writes the same text as the first.
  std::string again = WriteRecordsetXml(*rs);
  std::string error;
  RecordsetPtr back = ReadRecordsetXml(again, &error);
  if (!back || back->RecordCount() != rows || back->FieldCount() != rs->FieldCount()) std::abort();
  for (int f = 0; f < rs->FieldCount(); ++f)
    if (back->Fields()[f].name != rs->Fields()[f].name || back->Fields()[f].type != rs->Fields()[f].type) std::abort();
  if (back->PendingDeletes().size() != rs->PendingDeletes().size() || back->ChildNames() != rs->ChildNames()) std::abort();
  if (WriteRecordsetXml(*back) != again) std::abort();
  return 0;
}
