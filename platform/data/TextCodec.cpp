/*
 * Checks bytes for UTF-8 by stepping through them with NextCodePoint, and converts other encodings
 * with iconv into a buffer that grows as needed.
 */
#include "platform/data/TextCodec.h"

#include <cerrno>

#include <iconv.h>

#include "platform/data/Utf8.h"

bool IsValidUtf8(std::string_view s) {
  uint32_t cp;
  // NextCodePoint moves i forward on success; an empty text is valid.
  for (size_t i = 0; i < s.size();)
    if (!NextCodePoint(s, i, cp)) return false;
  return true;
}

bool ConvertToUtf8(const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  bool ok = true;
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    // E2BIG means only that the output is full; other errors are bad or cut input and end the
    // conversion.
    if (errno != E2BIG) {
      ok = false;
      break;
    }
    // Resizing can move the buffer, so the write position is kept as an offset and dst is rebuilt
    // from it.
    size_t used = static_cast<size_t>(dst - out.data());
    out.resize(out.size() * 2);
    dst = out.data() + used;
    dstLeft = out.size() - used;
  }
  // A sequence cut at the end of the input is left in the converter's state: flush to see it.
  if (ok && iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) ok = false;
  out.resize(static_cast<size_t>(dst - out.data()));
  iconv_close(cd);
  return ok;
}
