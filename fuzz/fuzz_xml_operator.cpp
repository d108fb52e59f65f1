// Any text as a parameter text for TXMLOperator, and any text as the value set into it: either an
// XmlOperatorError, or a document whose attribute reads back as set and whose text parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/core/XmlOperator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // "document\0path\0value": the parts a caller controls.
  std::string doc = text, path, value = "1,2,3";
  if (size_t z = text.find('\0'); z != std::string::npos) {
    doc = text.substr(0, z);
    std::string rest = text.substr(z + 1);
    size_t z2 = rest.find('\0');
    path = rest.substr(0, z2);
    if (z2 != std::string::npos) value = rest.substr(z2 + 1);
  }
  try {
    TXMLOperator op(doc);
    (void)op.GetElementAttr(path, "FundID");
    op.SetElement(path, {"FundID", "FZR"}, {Variant(value), Variant(42)});
    Variant got = op.GetElementAttr(path, "FundID");
    // Attribute values are C strings: a value is kept up to its first NUL.
    std::string expect = value.substr(0, value.find('\0'));
    if (!got.IsString() || got.ToString() != expect) std::abort();
    TXMLOperator again(op.XmlText());
    (void)again.GetElementAttr(path, "FZR");
  } catch (const XmlOperatorError&) {
  }
  return 0;
}
