#pragma once
// Helpers shared by the list frame's units; not part of its interface.

#include <string>

#include "platform/data/Recordset.h"
#include "platform/data/Variant.h"

class TImageList;

// A read-only clone with the recordset's filter (and, when asked, its sort), so that absolute
// positions in it are the record numbers the dataset shows.
RecordsetPtr ReadOnlyViewClone(const Recordset& rs, bool withSort);

// A recordset field's value by name, Null for a database null.
Variant RecordsetFieldValue(const Recordset& rs, const std::string& name);

// The frame's tool pictures (31 images of 36 x 34 pixels).
void ListFrameImages(TImageList& list);
