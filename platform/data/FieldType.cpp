/*
 * Gives field types their printable names and tells the numeric ones apart; for values they do not
 * list, the functions answer "ftUnknown" and false.
 */
#include "platform/data/FieldType.h"

const char* FieldTypeName(TFieldType t) {
  // Indexed by the enum's numeric value, so the order here must follow the declaration of
  // TFieldType.
  static const char* const kNames[] = {
      "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency", "ftBCD",
      "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo", "ftFixedChar",
      "ftWideString", "ftLargeint", "ftGuid", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo", "ftShortint", "ftByte",
      "ftLongWord", "ftSingle"};
  unsigned i = t;
  return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "ftUnknown";
}

bool IsNumericFieldType(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: case ftFMTBcd: case ftShortint: case ftByte: case ftLongWord:
    case ftSingle:
      return true;
    default:
      return false;
  }
}
