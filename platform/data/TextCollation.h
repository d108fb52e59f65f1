#pragma once
// Text order as a Chinese desktop sorts it: ICU's collation for Chinese (pinyin), with digits and
// Latin letters before Han characters. Texts are compared through their sort keys, made once per
// text: two keys compare with plain byte order (std::string's <).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textorder {

// The sort key of a UTF-8 text (invalid bytes count as U+FFFD).
std::string SortKey(std::string_view utf8);
std::string SortKey(std::u16string_view utf16);

// The rank of each text in pinyin order: equal ranks for texts that sort as equal, so a stable
// sort by rank keeps their order. A text's key is made once however often it occurs.
std::vector<uint32_t> Ranks(const std::vector<std::string_view>& texts);

}  // namespace textorder
