#pragma once
// What every business method reads first: the parameter text, the account-set lists in it, and the
// error a refusal throws (its text is the caller's message).

#include <strings.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/data/RecordsetXml.h"
#include "platform/data/XmlParams.h"

namespace business {

class BusinessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Cuts a caller's text for an error message at a whole code point.
std::string Quote(std::string_view s, size_t maxBytes = 40);

// The parameter text: well-formed XML read under the client's encoding rule; no document type,
// so no entity is ever expanded. Names are looked up without regard to ASCII case, so two that
// differ only in case would make the lookup ambiguous: such a text is refused too.
class Params {
 public:
  explicit Params(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return;  // no parameters at all
    std::string why;
    XmlTextFault fault = XmlTextFault::kNone;
    if (!ReadXmlParameters(text, xml_, &why, &fault)) {
      if (fault == XmlTextFault::kDocumentType) throw BusinessError("参数不能包含文档类型声明");
      if (fault == XmlTextFault::kEncoding) throw BusinessError("参数的编码无法读取：" + Quote(why, 120));
      throw BusinessError("参数不是有效的XML：" + Quote(why, 120));
    }
    // No method takes more than a few; the bound keeps what a caller can make the server hold small.
    if (xml_.attributes.size() > kMaxParameters)
      throw BusinessError("参数过多（" + std::to_string(xml_.attributes.size()) + "个，最多" +
                          std::to_string(kMaxParameters) + "个）");
    std::unordered_set<std::string> seen;
    seen.reserve(xml_.attributes.size());
    for (const auto& [name, value] : xml_.attributes) {
      std::string folded = name;
      for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (!seen.insert(std::move(folded)).second) throw BusinessError("参数重复：" + Quote(name));
    }
  }
  static constexpr size_t kMaxParameters = 1000;
  // nullptr when the attribute is absent; names compare without regard to ASCII case.
  const char* Find(const char* name) const {
    for (const auto& [n, v] : xml_.attributes)
      if (strcasecmp(n.c_str(), name) == 0) return v.c_str();
    return nullptr;
  }
  std::string Required(const char* name) const {
    const char* v = Find(name);
    if (!v) throw BusinessError(std::string("缺少参数：") + name);
    return v;
  }

 private:
  XmlParameters xml_;
};

// A FundID text: comma-separated whole numbers (blanks around an item allowed), each 0 .. 2^31-1,
// every item in the caller's order, repeats kept.
std::vector<int32_t> ParseFundIdItems(const std::string& text);
// The same in the caller's order without repeats.
std::vector<int32_t> ParseFundIds(const std::string& text);
// Exactly one account set; attr names the parameter in the refusal.
int32_t ParseOneFundId(const std::string& text, const char* attr);
// A DateFrom/DateTo text: yyyy-mm-dd, a real calendar day; empty or absent for no bound.
std::string ParseDay(const Params& params, const char* name);

std::string Replace(std::string text, const std::string& what, const std::string& with);
RsField Field(const char* name, TFieldType type, int size = 0, bool nullable = true);

}  // namespace business
