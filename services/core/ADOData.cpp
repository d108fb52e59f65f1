/*
 * Finds records by key and reads parameter texts. SetIndexFields turns field names into positions,
 * Normalize brings the wanted key to those fields' types, and KeyOf builds the comparable key of a
 * row. Locate answers exact and case-insensitive searches from a hash index kept between calls,
 * and partial ones by scanning the rows. TDOMDocument parses one XML text and serves its root
 * attributes, which stay empty until LoadXML succeeds.
 */
#include "services/core/ADOData.h"

#include <cctype>

#include "platform/data/AsciiCase.h"
#include "platform/data/DataSet.h"
#include "platform/data/RecordsetStore.h"

RecordsetPtr XmlToRecordSet(std::string_view xml) { return ReadRecordsetXml(xml); }

void TzxADOData::SetRecordset(RecordsetPtr rs) {
  rs_ = std::move(rs);
  index_.clear();
  indexBuilt_ = false;
  // Field positions belong to one recordset, so the remembered names are resolved again for the
  // new one.
  if (rs_ && !indexFields_.empty()) SetIndexFields(indexFields_);
}

void TzxADOData::SetIndexFields(const std::string& names) {
  // Names are resolved into a local list first, so an unknown one throws with the old key fields
  // still in place. Without a recordset only the names are kept, and SetRecordset resolves them
  // later.
  std::vector<int> fields;
  if (rs_)
    for (const std::string& n : SplitFieldNames(names, ",;")) {
      int f = rs_->FieldIndex(n);
      if (f < 0) throw RecordsetError("Field '" + n + "' not found");
      fields.push_back(f);
    }
  indexFields_ = names;
  fields_ = std::move(fields);
  index_.clear();
  indexBuilt_ = false;
}

// Keys compare as Variants: numbers across numeric types, texts exactly or folded.
Variant TzxADOData::KeyOf(uint32_t row, bool fold) const {
  auto one = [&](int f) {
    Variant v = rs_->RowValue(row, f);
    if (fold && v.IsString()) return Variant(AsciiLower(v.ToString()));
    return v;
  };
  // One field gives a plain value, several give an array. Normalize must build the same shape, or
  // the hash lookup finds nothing.
  if (fields_.size() == 1) return one(fields_[0]);
  std::vector<Variant> parts;
  for (int f : fields_) parts.push_back(one(f));
  return Variant(std::move(parts));
}

Variant TzxADOData::Normalize(const Variant& key, bool fold) const {
  auto one = [&](const Variant& v, int f) -> Variant {
    if (v.IsNullOrEmpty()) return Variant::Null();
    try {
      // Bring the key to the field's type, so "12" finds 12 in an integer column.
      switch (CellKindOf(rs_->Fields()[static_cast<size_t>(f)].type)) {
        // Only texts are converted. A numeric key stays as it is, so 2.5 is not cut to 2 and does
        // not find a 2.
        case CellKind::Int: return v.IsString() ? Variant(v.ToInt64()) : v;
        case CellKind::Bool: return Variant(v.ToBool());
        case CellKind::Currency: return Variant::FromCurrency(v.ToCurrency());
        case CellKind::Date: return Variant::FromDate(v.ToDate());
        case CellKind::Double: return v.IsString() ? Variant(v.ToDouble()) : v;
        case CellKind::Decimal: return v.IsString() ? Variant::FromDecimal(v.ToString()) : v;
        default: {
          std::string s = v.ToString();
          return Variant(fold ? AsciiLower(s) : s);
        }
      }
    } catch (const ConversionError&) {
      return Variant::MakeArray(0);  // matches nothing
    }
  };
  // With one field an array key counts by its first element; with several, surplus elements are
  // ignored and too few throw.
  if (fields_.size() == 1) return one(key.IsArray() && key.ArraySize() >= 1 ? key[0] : key, fields_[0]);
  if (!key.IsArray() || key.ArraySize() < fields_.size())
    throw RecordsetError("Locate on " + std::to_string(fields_.size()) + " fields needs an array of as many values");
  std::vector<Variant> parts;
  for (size_t i = 0; i < fields_.size(); ++i) parts.push_back(one(key[i], fields_[i]));
  return Variant(std::move(parts));
}

bool TzxADOData::Locate(const Variant& key, TzxSearchKind kind) {
  if (!rs_) return false;
  if (fields_.empty()) throw RecordsetError("Locate without index fields");
  const bool fold = kind == skCaseInsensitive || kind == skPartialCaseInsensitive;
  const RecordsetStore& store = rs_->SharedStore();
  const RowOrdering& ord = rs_->VisibleOrdering();
  Variant want = Normalize(key, fold);

  if (kind == skPartial || kind == skPartialCaseInsensitive) {
    std::vector<Variant> wants = want.IsArray() ? want.Elements() : std::vector<Variant>{want};
    for (size_t slot = 0; slot < ord.Size(); ++slot) {
      uint32_t row = ord.RowAt(slot);
      if (store.IsDeleted(row)) continue;
      bool ok = true;
      for (size_t i = 0; ok && i < fields_.size(); ++i) {
        Variant v = rs_->RowValue(row, fields_[i]);
        if (wants[i].IsString() && v.IsString()) {
          std::string s = fold ? AsciiLower(v.ToString()) : v.ToString();
          // Only the key's length is compared: "ab" matches "abc" but not "a".
          ok = s.compare(0, wants[i].ToString().size(), wants[i].ToString()) == 0;
        } else {
          ok = v == wants[i];
        }
      }
      if (ok) return rs_->SetBookmark(row);
    }
    return false;
  }

  uint64_t version = rs_->ViewVersion();
  // Folding is part of the stored keys, so switching between exact and case-insensitive search
  // rebuilds the index even when the rows are unchanged.
  if (!indexBuilt_ || indexVersion_ != version || indexFold_ != fold) {
    index_.clear();
    index_.reserve(static_cast<size_t>(rs_->RecordCount()));
    for (size_t slot = 0; slot < ord.Size(); ++slot) {
      uint32_t row = ord.RowAt(slot);
      if (!store.IsDeleted(row)) index_[KeyOf(row, fold)].push_back(row);
    }
    indexVersion_ = version;
    indexFold_ = fold;
    indexBuilt_ = true;
  }
  auto it = index_.find(want);
  if (it == index_.end()) return false;
  // Rows were added in visible order, so the first one not deleted is the topmost match.
  for (uint32_t row : it->second)
    if (!store.IsDeleted(row)) return rs_->SetBookmark(row);
  return false;
}

Variant TzxADOData::GetFieldValue(const ::Recordset& rs, int field) { return rs.Value(field); }

Variant TzxADOData::GetFieldValue(const ::Recordset& rs, std::string_view field) { return rs.Value(field); }

bool TDOMDocument::LoadXML(const std::string& text) {
  // Cleared first, so a failed load does not leave the previous text's attributes readable.
  doc_.reset();
  loaded_ = false;
  // The whole text is searched, so the mark refuses it even inside a comment or a CDATA section.
  if (text.find("<!DOCTYPE") != std::string::npos) return false;
  pugi::xml_parse_result r = doc_.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  loaded_ = r && doc_.document_element();
  return loaded_;
}

std::string TDOMDocument::RootAttribute(const std::string& name) const {
  if (!loaded_) return {};
  return doc_.document_element().attribute(name.c_str()).value();
}

std::vector<std::pair<std::string, std::string>> TDOMDocument::RootAttributes() const {
  std::vector<std::pair<std::string, std::string>> r;
  if (!loaded_) return r;
  for (pugi::xml_attribute a = doc_.document_element().first_attribute(); a; a = a.next_attribute())
    r.emplace_back(a.name(), a.value());
  return r;
}
