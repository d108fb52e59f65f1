#pragma once
// Parameter texts of the business methods: one root element whose attributes are the arguments.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct XmlParameters {
  std::string root;                                             // the root element's name
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order, decoded
};

enum class XmlTextFault { kNone, kMalformed, kDocumentType, kEncoding };

// Reads a parameter text under the same encoding rule as the recordset reader (a byte-order mark,
// else the declared encoding, UTF-8 when none; an unknown one is refused) and only when it is
// well-formed XML: one root element, each attribute once, valid UTF-8, only characters XML allows
// (also through character references: no &#0;), no document type, no XML declaration past the
// start. Content below the root is checked and skipped. false with error (English) and the kind
// of fault otherwise.
bool ReadXmlParameters(std::string_view text, XmlParameters& out, std::string* error = nullptr,
                       XmlTextFault* fault = nullptr);
