// Fuzz entry point of the recordset XML reader (libFuzzer): any input either loads into a
// recordset that can be walked, written and read back, or is refused; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/DataSet.h"
#include "platform/data/RecordsetXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RecordsetPtr rs = ReadRecordsetXml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!rs) return 0;
  TADODataSet ds;
  ds.SetRecordset(rs);
  for (ds.First(); !ds.Eof(); ds.Next())
    for (int f = 0; f < ds.FieldCount(); ++f) (void)ds.Fields(f)->DisplayText();
  std::string text = WriteRecordsetXml(*rs);
  RecordsetPtr again = ReadRecordsetXml(text);
  if (!again || again->RecordCount() != rs->RecordCount() || WriteRecordsetXml(*again) != text) __builtin_trap();
  return 0;
}
