/*
 * Finds texts by typed pinyin and sorts texts by a collation rank. Text is cut into syllables, one
 * per Han character with a reading and one per run of ASCII letters or digits, and TPinyinIndex
 * stores them end to end in flat arrays, with entries numbered in the order of Add. A typed string
 * is checked with IsQuery, folded to lower case with Fold and then walked against one entry by
 * Matches. PinyinOrSubstringMatch tries a plain substring first, while PinyinOrder does not use
 * the index at all.
 */
#include "services/ui/Pinyin.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <unordered_map>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include "platform/data/TextCollation.h"

namespace {

bool IsAsciiAlnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
char Lower(char32_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// The pinyin of one Han character, lower-case ASCII without tones; empty when it has none. ICU's
// transliterator is slow per call, so each character is asked once.
std::string HanPinyin(char32_t c) {
  static std::mutex mutex;
  static std::unordered_map<char32_t, std::string> cache;
  static std::unique_ptr<icu::Transliterator> trans;
  // The lock is held through the conversion as well, because the cache and the transliterator are
  // shared by all callers.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(c);
  if (it != cache.end()) return it->second;
  if (!trans) {
    UErrorCode st = U_ZERO_ERROR;
    // The chain gives toned pinyin, strips the tone marks, then lowers the case: 中 becomes
    // "zhōng", then "zhong".
    trans.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, st));
    if (U_FAILURE(st)) trans.reset();
  }
  std::string out;
  if (trans) {
    icu::UnicodeString s(static_cast<UChar32>(c));
    trans->transliterate(s);
    for (int32_t i = 0; i < s.length(); ++i) {
      UChar u = s.charAt(i);
      if (u < 128 && IsAsciiAlnum(u)) out += Lower(u);
    }
  }
  // Empty readings are cached too, so a character without pinyin is not converted again.
  cache.emplace(c, out);
  return out;
}

bool IsHan(char32_t c) {
  UErrorCode st = U_ZERO_ERROR;
  return uscript_getScript(static_cast<UChar32>(c), &st) == USCRIPT_HAN;
}

// Calls f(syllable) for each syllable of the text.
template <class F>
void ForEachSyllable(const QString& text, F f) {
  // Collects the current ASCII run; flush never passes on an empty word, which Add relies on when
  // it takes s[0] and s.size() - 1. "A4纸张" yields "a4", "zhi", "zhang".
  std::string word;
  auto flush = [&] {
    if (!word.empty()) f(word);
    word.clear();
  };
  // Works on whole code points, so a Han character stored as a surrogate pair arrives as one.
  for (char32_t c : text.toUcs4()) {
    if (c < 128 && IsAsciiAlnum(c)) {
      word += Lower(c);
      continue;
    }
    flush();
    // The cheap comparison spares lower characters the script lookup. Characters that are neither
    // Han nor ASCII alphanumeric only end the current word.
    if (c >= 0x2E80 && IsHan(c)) {
      word = HanPinyin(c);
      flush();
    }
  }
  flush();
}

}  // namespace

// The offsets point into the letter arrays, so all five must be emptied together.
void TPinyinIndex::Clear() {
  letters_.clear();
  begins_.clear();
  initials_.clear();
  starts_.clear();
  initialStarts_.clear();
}

void TPinyinIndex::Reserve(int entries) {
  starts_.reserve(static_cast<size_t>(entries) + 1);
  initialStarts_.reserve(static_cast<size_t>(entries) + 1);
}

// Only the start offsets are stored; an entry ends where the next begins. 中国 adds letters
// "zhongguo", begin marks 1,0,0,0,0,1,0,0 and initials "zg". A text without syllables still takes
// a number, keeping entries in step with the caller's list.
void TPinyinIndex::Add(const QString& text) {
  starts_.push_back(static_cast<uint32_t>(letters_.size()));
  initialStarts_.push_back(static_cast<uint32_t>(initials_.size()));
  ForEachSyllable(text, [&](const std::string& s) {
    letters_ += s;
    begins_.push_back(1);
    begins_.insert(begins_.end(), s.size() - 1, 0);
    initials_ += s[0];
  });
}

// At least one letter is required: "a4" qualifies, "2024" and an empty string do not.
bool TPinyinIndex::IsQuery(const QString& typed) {
  bool letter = false;
  for (QChar c : typed) {
    if (c.unicode() >= 128 || !IsAsciiAlnum(c.unicode())) return false;
    letter = letter || !c.isDigit();
  }
  return letter;
}

// Narrows each character to one byte, so the text should have passed IsQuery.
std::string TPinyinIndex::Fold(const QString& typed) {
  std::string s;
  for (QChar c : typed) s += Lower(c.unicode());
  return s;
}

// The query must read as prefixes of consecutive syllables, starting at any syllable: a walk
// over the syllables carrying the set of query positions reached (a bit per position).
bool TPinyinIndex::Matches(int entry, const std::string& q) const {
  // The limit of 63 leaves room in 64 bits for the "done" bit, whose position is the query's
  // length.
  if (entry < 0 || entry >= Count() || q.empty() || q.size() > 63) return false;
  const size_t e = static_cast<size_t>(entry);
  const size_t ib = initialStarts_[e], ie = e + 1 < initialStarts_.size() ? initialStarts_[e + 1] : initials_.size();
  // Most entries fail here: no syllable starts with the first letter typed.
  if (!std::memchr(initials_.data() + ib, q[0], ie - ib)) return false;
  const size_t b = starts_[e], end = e + 1 < starts_.size() ? starts_[e + 1] : letters_.size();
  // Bit p means the first p query letters are used up. For "zhg" on 中国, "zhong" sets bits 1 and 2,
  // then "guo" continues from bit 2 and sets bit 3, which is done.
  const uint64_t done = uint64_t(1) << q.size();
  uint64_t reach = 0;  // query positions reached at the start of the current syllable
  size_t i = b;
  while (i < end) {
    size_t j = i + 1;
    while (j < end && !begins_[j]) ++j;  // syllable [i, j)
    const uint64_t from = reach | 1;    // a match may begin at any syllable
    uint64_t next = 0;
    for (size_t p = 0; p < q.size(); ++p) {
      if (!(from & (uint64_t(1) << p))) continue;
      // Each matched length sets its own bit, because a syllable may be cut short after any
      // letter.
      for (size_t k = 0; i + k < j && p + k < q.size() && letters_[i + k] == q[p + k]; ++k) next |= uint64_t(1) << (p + k + 1);
    }
    if (next & done) return true;
    // Replaced, not merged, so no syllable can be skipped inside a match: "zg" does not find 中华国.
    reach = next;
    i = j;
  }
  return false;
}

QString TPinyinIndex::Syllables(const QString& text) {
  QStringList parts;
  ForEachSyllable(text, [&](const std::string& s) { parts << QString::fromStdString(s); });
  return parts.join(' ');
}

// The entry must have been added from this same text. The substring test covers typed Han
// characters and punctuation; an empty folded query switches the pinyin test off.
bool PinyinOrSubstringMatch(const TPinyinIndex& index, int entry, const QString& text, const QString& typed,
                            const std::string& folded) {
  if (typed.isEmpty() || text.contains(typed, Qt::CaseInsensitive)) return true;
  return !folded.empty() && index.Matches(entry, folded);
}

// Returns positions in the input list, not texts. Ranks are computed once, so sorting compares
// integers only.
std::vector<int> PinyinOrder(const QStringList& texts) {
  std::vector<std::string> utf8;
  utf8.reserve(static_cast<size_t>(texts.size()));
  for (const QString& t : texts) utf8.push_back(t.toStdString());
  // The views point into utf8, which must be complete and unchanged from here on.
  std::vector<std::string_view> views(utf8.begin(), utf8.end());
  const std::vector<uint32_t> ranks = textorder::Ranks(views);
  std::vector<int> order(static_cast<size_t>(texts.size()));
  std::iota(order.begin(), order.end(), 0);
  // Texts of equal rank keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ranks[size_t(a)] < ranks[size_t(b)]; });
  return order;
}
