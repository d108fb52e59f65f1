#pragma once
// The XML persistence format of recordsets (s:Schema + rs:data / z:row).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/Recordset.h"

// Reads a recordset; nullptr for text that is not a readable recordset (malformed, truncated,
// wrong root, unknown encoding, a document type). Never throws. error, when given, names the problem.
RecordsetPtr ReadRecordsetXml(std::string_view xml, std::string* error = nullptr);

// Writes the visible rows of rs in its current order (from its first record; the cursor is kept).
// A recordset read from a file is written back as it was read: its schema as written, its pending
// changes as changes (deleted rows the filter lets through included), its child rows.
std::string WriteRecordsetXml(const Recordset& rs);

// A streaming writer for answers built row by row (the server writes 100,000-row answers with it).
class RecordsetXmlWriter {
 public:
  explicit RecordsetXmlWriter(const std::vector<RsField>& fields);
  ~RecordsetXmlWriter();
  void BeginRow();
  // One call per field, in field order; a Null leaves the attribute out.
  void AddNull();
  void AddInt(int64_t v);
  void AddDouble(double v);
  void AddText(std::string_view utf8);
  void AddDate(double days);
  void AddBool(bool v);
  void AddVariant(const Variant& v);
  void EndRow();
  // The rows another writer of the same fields wrote, after this one's: a long answer's rows
  // written in parts, then joined in order. The other writer is spent afterwards.
  void AppendRowsOf(RecordsetXmlWriter& part);
  std::string Finish();  // the whole document; the writer is spent afterwards
 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};
