#pragma once
// Latin-letter search of Chinese texts. Every entry is read as syllables: the pinyin of each Han
// character (ICU's Han-Latin transliteration, tones dropped) and each run of Latin letters or
// digits. Typed letters match when they read as the starts of consecutive syllables, so "zs",
// "zhangs" and "zhangsan" all find 张三 and "hx" finds 华夏. Made once per list.

#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

class TPinyinIndex {
 public:
  void Clear();
  void Reserve(int entries);
  // Appends an entry; its number is the count before the call.
  void Add(const QString& text);
  int Count() const { return static_cast<int>(starts_.size()); }

  // A query the index answers: ASCII letters and digits with at least one letter. The folded form
  // (lower case) goes to Matches.
  static bool IsQuery(const QString& typed);
  static std::string Fold(const QString& typed);
  bool Matches(int entry, const std::string& folded) const;

  // The syllables of a text, blank-separated ("zhang san"), for display and tests.
  static QString Syllables(const QString& text);

 private:
  std::string letters_;          // every entry's syllables, one after the other
  std::vector<uint8_t> begins_;  // per letter: 1 where a syllable begins
  std::string initials_;         // every entry's first letters of its syllables
  std::vector<uint32_t> starts_, initialStarts_;
};

// Entry `entry` (of text `text`) matches what was typed: empty, a part of the text ignoring case,
// or its pinyin (folded: TPinyinIndex::Fold of the typed text when IsQuery, else empty).
bool PinyinOrSubstringMatch(const TPinyinIndex& index, int entry, const QString& text, const QString& typed,
                            const std::string& folded);

// The positions of texts in pinyin order (stable: equal texts keep their order).
std::vector<int> PinyinOrder(const QStringList& texts);
