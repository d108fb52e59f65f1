#include "platform/data/FieldType.h"

const char* FieldTypeName(TFieldType t) {
  static const char* const kNames[] = {
      "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency", "ftBCD",
      "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo", "ftFixedChar",
      "ftWideString", "ftLargeint", "ftGuid", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo", "ftShortint", "ftByte",
      "ftLongWord", "ftSingle"};
  unsigned i = t;
  return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "ftUnknown";
}
