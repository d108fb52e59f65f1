#pragma once
// The recordset XML reader's schema half: a small tree of the s:Schema element, the namespaces
// resolved by URI, and the element types read into the columns and child levels the row loader
// fills. Internal to the data platform.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/AsciiCase.h"
#include "platform/data/RecordsetStore.h"
#include "platform/data/XmlScan.h"

namespace qvrsxml {

inline constexpr std::string_view kNsS = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
inline constexpr std::string_view kNsDt = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
inline constexpr std::string_view kNsRs = "urn:schemas-microsoft-com:rowset";
inline constexpr std::string_view kNsZ = "#RowsetSchema";

struct XNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<XNode> children;

  const std::string* Attr(std::string_view n) const {
    for (const auto& [k, v] : attrs)
      if (k == n) return &v;
    return nullptr;
  }
};

XNode ToNode(const qvxml::Tag& t);
// Reads the content of the element whose start tag was just read into node (elements only).
void BuildTree(qvxml::Scanner& sc, const qvxml::Tag& start, XNode& node, int depth = 0);

struct Prefixes {
  std::string s, dt, rs, z;  // "s:" etc., or "" for a default namespace
  bool hasS = false, hasDt = false, hasRs = false, hasZ = false;

  template <class Attrs>
  void Scan(const Attrs& attrs) {
    for (const auto& a : attrs) {
      std::string_view name = a.first, uri = a.second;
      std::string prefix;
      if (name == "xmlns")
        prefix = "";
      else if (name.substr(0, 6) == "xmlns:")
        prefix = std::string(name.substr(6)) + ":";
      else
        continue;
      if (AsciiEqualsNoCase(uri, kNsS)) {
        s = prefix;
        hasS = true;
      } else if (AsciiEqualsNoCase(uri, kNsDt)) {
        dt = prefix;
        hasDt = true;
      } else if (uri == kNsRs) {
        rs = prefix;
        hasRs = true;
      } else if (uri == kNsZ) {
        z = prefix;
        hasZ = true;
      }
    }
  }
  void ScanTag(const qvxml::Tag& t) {
    std::vector<std::pair<std::string_view, std::string_view>> v;
    for (const qvxml::RawAttr& a : t.attrs) v.emplace_back(a.name, a.value);
    Scan(v);
  }
};

inline bool IsNamed(std::string_view name, const std::string& prefix, std::string_view local) {
  return name.size() == prefix.size() + local.size() && name.substr(0, prefix.size()) == prefix &&
         name.substr(prefix.size()) == local;
}

struct ColumnDef {
  RsField field;
  std::string xmlName;
  int number = 0;
  bool base64 = false;
};

// One element type: its columns, its name, and the element types nested in it (child recordsets).
struct LevelDef {
  std::string name;
  std::vector<ColumnDef> cols;
  SchemaNode schema;  // an s:Schema holding this element type, for the re-save
  std::vector<LevelDef> children;
};

// The row element type (the one named "row", else the first) with its columns and children.
LevelDef ReadSchema(const XNode& schema, const Prefixes& px);

}  // namespace qvrsxml
