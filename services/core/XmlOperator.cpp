/*
 * Edits and reads an XML document through slash-separated paths. The constructor parses the text
 * and throws unless it yields a root element, so the other methods can start from one. SetElement
 * and GetElementAttr share Find, which walks the path down from the root and, when asked, adds
 * what is missing; XmlText then writes the edited tree back as text.
 */
#include "services/core/XmlOperator.h"

#include <sstream>

#include "services/core/Utils.h"

namespace {

// Parameter texts are ours: no document types, so no entity declarations to expand.
pugi::xml_parse_result Parse(pugi::xml_document& doc, const std::string& text) {
  return doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
}

std::vector<std::string> PathSteps(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  std::vector<std::string> steps;
  // Empty pieces are dropped, so "/A//B/" and "A\B" both give the steps A and B.
  for (std::string& s : StrToArray(p, "/"))
    if (!s.empty()) steps.push_back(s);
  return steps;
}

}  // namespace

TXMLOperator::TXMLOperator(const std::string& xmlText) {
  // Checked on the raw text because the parser's default options skip a document type without
  // leaving a node for it.
  if (xmlText.find("<!DOCTYPE") != std::string::npos) throw XmlOperatorError("Document type declarations are not accepted");
  pugi::xml_parse_result r = Parse(doc_, xmlText);
  if (!r) throw XmlOperatorError(std::string("Invalid XML text: ") + r.description() + " at offset " + std::to_string(r.offset));
  if (!doc_.document_element()) throw XmlOperatorError("The XML text has no root element");
}

pugi::xml_node TXMLOperator::Find(const std::string& path, int index, bool create) {
  pugi::xml_node n = doc_.document_element();
  std::vector<std::string> steps = PathSteps(path);
  for (size_t i = 0; i < steps.size() && n; ++i) {
    bool last = i + 1 == steps.size();
    // The index counts only at the last step; earlier steps take the first element of their name.
    int want = last ? index : 0;
    pugi::xml_node found;
    int k = 0;
    for (pugi::xml_node c = n.child(steps[i].c_str()); c; c = c.next_sibling(steps[i].c_str()))
      if (k++ == want) {
        found = c;
        break;
      }
    // k now holds how many elements of that name exist: with one present and index 2, two are
    // appended and the second is the one wanted.
    if (!found && create) {
      while (k++ <= want) found = n.append_child(steps[i].c_str());
    }
    n = found;
  }
  if (steps.empty() && index != 0) return pugi::xml_node();
  return n;
}

void TXMLOperator::SetElement(const std::string& path, const std::vector<std::string>& names,
                              const std::vector<Variant>& values, const std::string& text, int index) {
  if (names.size() != values.size())
    throw XmlOperatorError("SetElement: " + std::to_string(names.size()) + " names but " + std::to_string(values.size()) + " values");
  pugi::xml_node n = Find(path, index, true);
  if (!n) throw XmlOperatorError("SetElement: no element at path '" + path + "'");
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) throw XmlOperatorError("SetElement: an empty attribute name");
    pugi::xml_attribute a = n.attribute(names[i].c_str());
    if (!a) a = n.append_attribute(names[i].c_str());
    a.set_value(values[i].ToString().c_str());
  }
  if (!text.empty()) n.text().set(text.c_str());
}

Variant TXMLOperator::GetElementAttr(const std::string& path, const std::string& name, int index) const {
  pugi::xml_node n = const_cast<TXMLOperator*>(this)->Find(path, index, false);
  if (!n) return Variant::Null();
  pugi::xml_attribute a = n.attribute(name.c_str());
  // Null marks a missing attribute; one that is present but empty gives an empty text.
  if (!a) return Variant::Null();
  return Variant(std::string(a.value()));
}

std::string TXMLOperator::XmlText() const {
  std::ostringstream os;
  doc_.save(os, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return os.str();
}
