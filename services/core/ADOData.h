#pragma once
// Recordset helpers of the data-access library: the answer text to a recordset, field values with
// Null for a database null, a keyed lookup over a recordset, and the DOM load of a parameter text.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/data/Recordset.h"
#include "platform/data/RecordsetXml.h"
#include "platform/data/Variant.h"

// The recordset in an answer text, or nullptr when the text is not a readable recordset.
RecordsetPtr XmlToRecordSet(std::string_view xml);

enum TzxSearchKind : uint8_t {
  skExact,            // every key field equal
  skCaseInsensitive,  // texts compared without regard to ASCII case
  skPartial,          // texts: the field begins with the key
  skPartialCaseInsensitive,
};

class TzxADOData {
 public:
  explicit TzxADOData(void* owner = nullptr) : owner_(owner) {}
  void* Owner() const { return owner_; }

  void SetRecordset(RecordsetPtr rs);
  const RecordsetPtr& Recordset() const { return rs_; }
  // The key fields, joined by ","; RecordsetError for a name the recordset does not have.
  void SetIndexFields(const std::string& names);
  const std::string& IndexFields() const { return indexFields_; }
  // Moves the recordset to the first visible record whose index fields equal key (one value, or an
  // array with one element per field). Not found: false, the position is unchanged. The hash index
  // is built once and rebuilt when the rows, their order or their values change.
  bool Locate(const Variant& key, TzxSearchKind kind = skExact);

  // The field's value in the current record; Null for a database null. RecordsetError for an
  // unknown field or without a current record.
  static Variant GetFieldValue(const ::Recordset& rs, int field);
  static Variant GetFieldValue(const ::Recordset& rs, std::string_view field);

 private:
  Variant KeyOf(uint32_t row, bool fold) const;
  Variant Normalize(const Variant& key, bool fold) const;
  void* owner_;
  RecordsetPtr rs_;
  std::string indexFields_;
  std::vector<int> fields_;
  std::unordered_map<Variant, std::vector<uint32_t>, VariantHash> index_;
  uint64_t indexVersion_ = 0;
  bool indexFold_ = false;
  bool indexBuilt_ = false;
};

// The DOM document of a parameter text (one element whose attributes carry the arguments).
class TDOMDocument {
 public:
  // False when the text is not a well-formed document (document types are refused).
  bool LoadXML(const std::string& text);
  bool Loaded() const { return loaded_; }
  // An attribute of the root element; "" when the document did not load or it is missing.
  std::string RootAttribute(const std::string& name) const;
  std::vector<std::pair<std::string, std::string>> RootAttributes() const;
  const pugi::xml_document& Document() const { return doc_; }

 private:
  pugi::xml_document doc_;
  bool loaded_ = false;
};
