/*
 * Turns the schema tree of a recordset into column definitions for each level of rows. The caller
 * copies the start tag with ToNode, fills in the tree with BuildTree and passes it to ReadSchema,
 * which picks the row element type; ReadElementType then collects its columns and, by recursion,
 * its child levels. Alongside, Canonical copies the schema with the conventional prefixes, so it
 * can be written back without the file's own declarations. The tree must be complete before
 * ReadSchema runs, since a column may refer to a type declared further down. An unreadable child
 * level is dropped by itself; other errors end the load.
 */
#include "platform/data/RecordsetXmlSchema.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace qvrsxml {

using LoadError = qvxml::XmlError;
using namespace qvxml;

// Names and values are copied into strings of the node's own, because BuildTree reuses its tag for
// the next element while the tree lives on.
XNode ToNode(const Tag& t) {
  XNode n;
  n.name = std::string(t.name);
  for (const RawAttr& a : t.attrs) n.attrs.emplace_back(std::string(a.name), std::string(a.value));
  return n;
}

// Reads the content of the element whose start tag was just read into node (elements only).
void BuildTree(Scanner& sc, const Tag& start, XNode& node, int depth) {
  if (start.empty) return;
  // Each level of nesting is one more recursive call, so the limit keeps a deeply nested schema
  // from exhausting the stack.
  if (depth > 64) sc.Fail("the schema nests too deep");
  Tag t;
  for (;;) {
    Scanner::Kind k = sc.Next(t);
    if (k == Scanner::kDone) sc.Fail("unexpected end");
    if (k == Scanner::kEnd) return;
    node.children.push_back(ToNode(t));
    // The reference to the last child stays valid during the call, as the recursion adds only to
    // that child's own list.
    BuildTree(sc, t, node.children.back(), depth + 1);
  }
}

namespace {

// Gives nullptr for a missing attribute and "" for an empty one. The pointer belongs to the node,
// so it is good only while the tree is unchanged.
const char* Attr(const XNode& n, const std::string& prefix, const char* local) {
  const std::string* v = n.Attr(prefix + local);
  return v ? v->c_str() : nullptr;
}

bool IsTrue(const char* v) {
  return v && (AsciiEqualsNoCase(v, "true") || std::strcmp(v, "1") == 0 || std::strcmp(v, "-1") == 0);
}

// Missing or non-numeric text gives 0, and digits before other text still count: "12abc" gives 12.
// For a column number, 0 means not numbered.
int ToIntAttr(const char* v) {
  if (!v) return 0;
  int r = 0;
  std::from_chars(v, v + std::strlen(v), r);
  return r;
}

// The order of the tests matters: a column without a data type is wide text, the named types come
// next, and whatever is left, unknown names included, is treated as text. Only there does dbtype
// choose between the narrow and wide kinds, with isLong taking precedence over fixed.
TFieldType TypeOf(std::string_view dt, std::string_view dbtype, bool isLong, bool fixed) {
  auto is = [&](const char* s) { return AsciiEqualsNoCase(dt, s); };
  auto db = [&](const char* s) { return AsciiEqualsNoCase(dbtype, s); };
  if (dt.empty()) return isLong ? ftWideMemo : ftWideString;
  if (is("int") || is("i4")) return ftInteger;
  if (is("i2")) return ftSmallint;
  if (is("i1")) return ftShortint;
  if (is("i8") || is("ui8")) return ftLargeint;
  if (is("ui1")) return ftByte;
  if (is("ui2")) return ftWord;
  if (is("ui4")) return ftLongWord;
  if (is("r4")) return ftSingle;
  if (is("float") || is("r8")) return ftFloat;
  if (is("number") || is("fixed.14.4")) return db("currency") || is("fixed.14.4") ? ftCurrency : ftBCD;
  if (is("boolean")) return ftBoolean;
  if (is("dateTime") || is("dateTime.tz")) return ftDateTime;
  if (is("date")) return ftDate;
  if (is("time") || is("time.tz")) return ftTime;
  if (is("uuid")) return ftGuid;
  if (is("bin.hex") || is("bin.base64")) return isLong ? ftBlob : fixed ? ftBytes : ftVarBytes;
  bool narrow = db("str") || db("char") || db("varchar");
  if (isLong) return narrow ? ftMemo : ftWideMemo;
  if (fixed) return narrow ? ftFixedChar : ftFixedWideChar;
  return narrow ? ftString : ftWideString;
}


ColumnDef ReadAttributeType(const XNode& at, const Prefixes& px) {
  ColumnDef c;
  const std::string* name = at.Attr("name");
  if (!name || name->empty()) throw LoadError{"an attribute type without a name"};
  c.xmlName = *name;
  const char* realName = Attr(at, px.rs, "name");
  c.field.name = realName ? realName : *name;
  c.number = ToIntAttr(Attr(at, px.rs, "number"));
  c.field.key = IsTrue(Attr(at, px.rs, "keycolumn"));
  c.field.hidden = IsTrue(Attr(at, px.rs, "hidden"));
  bool nullable = IsTrue(Attr(at, px.rs, "nullable"));
  // The data type sits on s:datatype or directly on the attribute type.
  const XNode* dtNode = &at;
  for (const XNode& ch : at.children)
    if (IsNamed(ch.name, px.s, "datatype")) {
      dtNode = &ch;
      break;
    }
  // Looks on s:datatype first and falls back to the attribute type itself, so a schema may split
  // these settings between the two.
  auto get = [&](const std::string& prefix, const char* local) -> const char* {
    const char* v = Attr(*dtNode, prefix, local);
    return v ? v : Attr(at, prefix, local);
  };
  const char* dt = get(px.dt, "type");
  const char* dbtype = get(px.rs, "dbtype");
  c.field.isLong = IsTrue(get(px.rs, "long"));
  c.field.fixedLength = IsTrue(get(px.rs, "fixedlength"));
  c.field.size = ToIntAttr(get(px.dt, "maxLength"));
  c.field.precision = ToIntAttr(get(px.rs, "precision"));
  c.field.numericScale = ToIntAttr(get(px.rs, "scale"));
  c.field.nullable = nullable || IsTrue(get(px.rs, "maybenull"));
  c.field.type = TypeOf(dt ? dt : "", dbtype ? dbtype : "", c.field.isLong, c.field.fixedLength);
  c.base64 = dt && AsciiEqualsNoCase(dt, "bin.base64");
  return c;
}

// A schema name with the conventional prefix of its namespace; "" for one of a namespace the
// format does not use (its declaration is not written back).
std::string CanonicalName(std::string_view name, const Prefixes& px, bool element) {
  size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    // With the schema namespace as the default one, elements carry no prefix and get "s:" here.
    // Attributes are left plain, because a default namespace does not apply to them.
    if (element && px.hasS && px.s.empty()) return "s:" + std::string(name);
    return std::string(name);
  }
  std::string_view prefix = name.substr(0, colon + 1), local = name.substr(colon + 1);
  if (prefix == "xmlns:") return {};
  // Stored prefixes include the colon, as does the part cut off here: with "a:" bound to the
  // schema namespace, "a:Schema" becomes "s:Schema".
  if (px.hasS && prefix == px.s) return "s:" + std::string(local);
  if (px.hasDt && prefix == px.dt) return "dt:" + std::string(local);
  if (px.hasRs && prefix == px.rs) return "rs:" + std::string(local);
  return {};
}

SchemaNode Canonical(const XNode& n, const Prefixes& px) {
  SchemaNode out;
  out.name = CanonicalName(n.name, px, true);
  // The first value given for a name is kept. Two spellings can end up as the same canonical name,
  // and an attribute written twice would make the saved XML malformed.
  auto add = [&](std::string name, const std::string& value) {
    for (const auto& a : out.attrs)
      if (a.first == name) return;
    out.attrs.emplace_back(std::move(name), value);
  };
  for (const auto& [k, v] : n.attrs) {
    if (k == "xmlns") continue;
    std::string name = CanonicalName(k, px, false);
    if (name.empty()) continue;
    // s:extends names its base type with the rowset prefix of the file.
    std::string value = out.name == "s:extends" && name == "type" && !CanonicalName(v, px, false).empty() ? CanonicalName(v, px, false) : v;
    add(name, value);
    // With the rowset or the type namespace as the default one, a plain name is read as one of
    // theirs too: written both ways, it reads back the same.
    if (k.find(':') == std::string::npos) {
      if (px.hasRs && px.rs.empty()) add("rs:" + k, value);
      if (px.hasDt && px.dt.empty()) add("dt:" + k, value);
    }
  }
  for (const XNode& c : n.children) {
    SchemaNode cn = Canonical(c, px);
    // An empty name marks an element of a foreign namespace; it is left out together with
    // everything below it.
    if (!cn.name.empty()) out.children.push_back(std::move(cn));
  }
  return out;
}

LevelDef ReadElementType(const XNode& et, const XNode& schema, const Prefixes& px) {
  LevelDef def;
  const std::string* n = et.Attr("name");
  def.name = n ? *n : "row";
  std::vector<ColumnDef>& cols = def.cols;
  for (const XNode& ch : et.children) {
    if (IsNamed(ch.name, px.s, "AttributeType")) {
      cols.push_back(ReadAttributeType(ch, px));
    } else if (IsNamed(ch.name, px.s, "attribute")) {
      // A reference to an attribute type declared in the schema outside the element type.
      const std::string* type = ch.Attr("type");
      const XNode* found = nullptr;
      for (const XNode& at : schema.children)
        if (IsNamed(at.name, px.s, "AttributeType") && type && at.Attr("name") && *at.Attr("name") == *type) found = &at;
      if (!found) throw LoadError{"s:attribute refers to an undeclared type '" + (type ? *type : std::string()) + "'"};
      cols.push_back(ReadAttributeType(*found, px));
    } else if (IsNamed(ch.name, px.s, "ElementType")) {
      // A child recordset whose schema cannot be read is skipped as before: the parent rows load.
      try {
        // The child gets a schema of its own, wrapped in a new s:Schema. The attribute types
        // declared outside the element types go along, since its columns may refer to them.
        LevelDef child = ReadElementType(ch, schema, px);
        child.schema.name = "s:Schema";
        child.schema.attrs = {{"id", "RowsetSchema"}};
        for (const XNode& at : schema.children)
          if (IsNamed(at.name, px.s, "AttributeType")) child.schema.children.push_back(Canonical(at, px));
        child.schema.children.push_back(Canonical(ch, px));
        bool known = false;
        // Rows find their loader by element name, so a second child level of the same name could
        // never be reached; the first one is kept.
        for (const LevelDef& o : def.children) known = known || o.name == child.name;
        if (!known) def.children.push_back(std::move(child));
      } catch (const LoadError&) {
      }
    }
  }
  if (cols.empty()) throw LoadError{"the schema declares no columns"};
  for (size_t i = 0; i < cols.size(); ++i)
    for (size_t k = 0; k < i; ++k)
      if (cols[k].xmlName == cols[i].xmlName) throw LoadError{"the column '" + cols[i].xmlName + "' is declared twice"};
  // The column numbers decide the order only when every column has one above 0: 2, 1, 3 is sorted
  // to 1, 2, 3, while 2, 0, 1 keeps the declared order. Equal numbers stay as declared because the
  // sort is stable.
  bool numbered = true;
  for (const ColumnDef& c : cols) numbered = numbered && c.number > 0;
  if (numbered)
    std::stable_sort(cols.begin(), cols.end(), [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
  return def;
}

}  // namespace

LevelDef ReadSchema(const XNode& schema, const Prefixes& px) {
  const XNode* rowType = nullptr;
  for (const XNode& ch : schema.children)
    if (IsNamed(ch.name, px.s, "ElementType")) {
      // The first element type is only a fallback; one named "row" wins wherever it stands among
      // the schema's direct children.
      if (!rowType) rowType = &ch;
      const std::string* n = ch.Attr("name");
      if (n && *n == "row") {
        rowType = &ch;
        break;
      }
    }
  if (!rowType) throw LoadError{"no s:ElementType in the schema"};
  LevelDef def = ReadElementType(*rowType, schema, px);
  // The whole schema is kept for the top level, not just the chosen row type, so the other
  // declarations survive a save.
  def.schema = Canonical(schema, px);
  return def;
}

}  // namespace qvrsxml
