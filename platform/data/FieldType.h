#pragma once
// Field data types shared by recordsets and datasets (the dataset platform's names).

#include <cstdint>

enum TFieldType : uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftFixedChar,
  ftWideString, ftLargeint, ftGuid, ftFMTBcd, ftFixedWideChar, ftWideMemo, ftShortint, ftByte,
  ftLongWord, ftSingle
};

const char* FieldTypeName(TFieldType t);  // "ftInteger", ...
bool IsNumericFieldType(TFieldType t);    // integers, floats, currency and decimals
