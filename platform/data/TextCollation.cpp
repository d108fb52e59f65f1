/*
 * Turns texts into ICU sort keys and, for a whole column, into rank numbers. Both SortKey forms
 * end in KeyOf, the UTF-8 one after converting to UTF-16, and KeyOf uses the calling thread's
 * collator. Ranks makes one key for each distinct text, sorts the keys and hands the resulting
 * rank back to each position of the input.
 */
#include "platform/data/TextCollation.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include <unicode/ucol.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

namespace textorder {
namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// One collator per thread: the server sorts on its own threads.
UCollator* Collator() {
  // Built on the thread's first call and closed when the thread ends. If the setup throws, the
  // next call on that thread tries again.
  thread_local CollatorPtr c = [] {
    UErrorCode st = U_ZERO_ERROR;
    CollatorPtr p(ucol_open("zh", &st));
    if (U_FAILURE(st) || !p) throw std::runtime_error(std::string("ICU collator for Chinese: ") + u_errorName(st));
    // The Chinese tailoring puts Han first; the operator expects codes and Latin names before it.
    const int32_t order[] = {USCRIPT_LATIN, USCRIPT_HAN};
    ucol_setReorderCodes(p.get(), order, 2, &st);
    if (U_FAILURE(st)) throw std::runtime_error(std::string("ICU collator reorder: ") + u_errorName(st));
    return p;
  }();
  return c.get();
}

std::string KeyOf(const UChar* s, int32_t n) {
  UCollator* c = Collator();
  // A first guess at the size: three UTF-16 units get 28 bytes. ICU returns the length it needs,
  // so a longer key is made again in a buffer of that size.
  std::string key(static_cast<size_t>(n) * 4 + 16, '\0');
  int32_t len = ucol_getSortKey(c, s, n, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  if (len > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(len));
    len = ucol_getSortKey(c, s, n, reinterpret_cast<uint8_t*>(key.data()), len);
  }
  key.resize(len > 0 ? static_cast<size_t>(len - 1) : 0);  // without the terminating zero
  return key;
}

}  // namespace

std::string SortKey(std::u16string_view utf16) {
  return KeyOf(reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()));
}

std::string SortKey(std::string_view utf8) {
  thread_local std::u16string buf;
  // UTF-16 needs no more units than UTF-8 has bytes, so this holds the text and a terminating
  // zero. The buffer is kept per thread to save allocations.
  buf.resize(utf8.size() + 1);
  int32_t n = 0;
  UErrorCode st = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(buf.data()), static_cast<int32_t>(buf.size()), &n, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &st);
  // A failed conversion is given the key of an empty text.
  if (U_FAILURE(st)) n = 0;
  return KeyOf(reinterpret_cast<const UChar*>(buf.data()), n);
}

std::vector<uint32_t> Ranks(const std::vector<std::string_view>& texts) {
  // Distinct texts first: a column of names repeats few of them.
  std::unordered_map<std::string_view, uint32_t> idOf;
  idOf.reserve(texts.size() / 4 + 16);
  std::vector<uint32_t> ids(texts.size());
  std::vector<std::string> keys;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The new id is the index its key is about to take in keys, so ids and keys stay in step. The
    // map's views point into the caller's texts and are used only during this call.
    auto [it, added] = idOf.emplace(texts[i], static_cast<uint32_t>(keys.size()));
    if (added) keys.push_back(SortKey(texts[i]));
    ids[i] = it->second;
  }
  std::vector<uint32_t> byKey(keys.size());
  std::iota(byKey.begin(), byKey.end(), 0u);
  std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  std::vector<uint32_t> rankOfId(keys.size());
  uint32_t rank = 0;
  for (size_t i = 0; i < byKey.size(); ++i) {
    // The rank rises only where the key changes, so different texts with equal keys share one. For
    // "b", "a", "b" the ids are 0, 1, 0, the key order is 1, 0, and the ranks returned are 1, 0,
    // 1.
    if (i > 0 && keys[byKey[i]] != keys[byKey[i - 1]]) ++rank;
    rankOfId[byKey[i]] = rank;
  }
  for (uint32_t& id : ids) id = rankOfId[id];
  return ids;
}

}  // namespace textorder
