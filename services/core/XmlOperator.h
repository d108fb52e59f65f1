#pragma once
// The XML operator of the data-access library: made on a parameter text, it sets and reads
// attributes of elements found by path (an empty path is the root element).

#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/data/Variant.h"

class XmlOperatorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TXMLOperator {
 public:
  // XmlOperatorError when the text is not a well-formed document with a root element.
  explicit TXMLOperator(const std::string& xmlText);

  // Sets attribute names[i] := values[i] on the index-th element at path ("A/B" below the root;
  // "" is the root); missing elements on the path are created. A non-empty text becomes the
  // element's text.
  void SetElement(const std::string& path, const std::vector<std::string>& names, const std::vector<Variant>& values,
                  const std::string& text = "", int index = 0);
  // One attribute as a text Variant; Null when the element or the attribute is missing.
  Variant GetElementAttr(const std::string& path, const std::string& name, int index = 0) const;

  pugi::xml_document& Document() { return doc_; }
  const pugi::xml_document& Document() const { return doc_; }
  std::string XmlText() const;  // the document as text, without a declaration

 private:
  pugi::xml_node Find(const std::string& path, int index, bool create);
  pugi::xml_document doc_;
};

// A value of a list of constants as a Variant.
inline Variant GetVarValue(const Variant& v) { return v; }
