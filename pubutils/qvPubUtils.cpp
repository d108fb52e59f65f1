#include "pubutils/qvPubUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/os/Paths.h"
#include "platform/os/SharedMemory.h"
#include "services/dataaccess/DataAccess.h"
#include "services/core/IniFile.h"

// The mapped view of the host's block; null until OpenGlobalMemory succeeds.
const TGlobalMemoryVariant* GlobalMemoryVariant = nullptr;

namespace {

// A plain pointer, not a static object: its end is CloseGlobalMemory's, whatever order the
// runtime tears the module down in.
SharedMemoryBlock* gBlock = nullptr;
bool gBlockCreatedHere = false;

using FillDictionaryToItemsFn = int (QV_STDCALL*)(const char*, TStringList*, TStringList*);
using GetDatabaseDateFn = double (QV_STDCALL*)();
using SkinDialogFormFn = void (QV_STDCALL*)(QWidget*, int);

void* RealLookup(const std::string& libFile, const std::string& funcName) {
  return GetLibProcAddress(libFile, funcName);
}
TLibraryLookup gLookup = &RealLookup;

bool IsPrefixedDictionary(const std::string& name) {
  return name == "用户账套" || name == "基金账套" || name == "管理账套";
}

}  // namespace

TLibraryLookup SetLibraryLookup(TLibraryLookup lookup) {
  TLibraryLookup old = gLookup;
  gLookup = lookup ? lookup : &RealLookup;
  return old;
}

bool GlobalMemoryOpen() { return GlobalMemoryVariant != nullptr; }

// Opens the block of the given application handle, or creates it zero-filled when no host has
// published one, and maps it read-only: the module never writes the host's settings. Does nothing
// when already open. Raises OSError with the system's text; a failed map leaves nothing open, and
// an existing object shorter than the block is refused rather than read past its end.
void OpenGlobalMemory(int32_t handle) {
  if (gBlock) return;
  auto block = std::make_unique<SharedMemoryBlock>();
  bool created = block->OpenOrCreate(GlobalMemoryName(handle), kGlobalMemorySize, /*readOnlyMap=*/true);
  GlobalMemoryVariant = static_cast<const TGlobalMemoryVariant*>(block->Data());
  gBlockCreatedHere = created;
  gBlock = block.release();
}

// Unmaps and closes the block. A block this module had to create itself is also removed: a POSIX
// object outlives its users, and nobody else would ever remove it.
void CloseGlobalMemory() {
  GlobalMemoryVariant = nullptr;
  if (!gBlock) return;
  std::string name = gBlock->Name();
  delete gBlock;
  gBlock = nullptr;
  if (gBlockCreatedHere) SharedMemoryBlock::Remove(name);
  gBlockCreatedHere = false;
}

// Fills values (codes) and captions in parallel from the named dictionary of qvCommon; either list
// may be null. Returns the number of entries; the "<全部>" entry that addAll puts first (only for two
// entries or more) is not counted. A Boolean prefix decides whether captions become
// "code_caption"; any other prefix leaves it to the dictionary's name. Without qvCommon: 0 and
// both lists untouched.
int32_t FillDictionaryLists(const std::string& dictName, TStringList* values, TStringList* captions, bool addAll,
                            const Variant& prefix) {
  auto fill = reinterpret_cast<FillDictionaryToItemsFn>(gLookup("qvCommon.dll", "FillDictionaryToItems"));
  if (!fill) return 0;
  if (captions) captions->BeginUpdate();
  if (values) values->BeginUpdate();
  struct EndUpdates {
    TStringList* c;
    TStringList* v;
    ~EndUpdates() {
      if (c) c->EndUpdate();
      if (v) v->EndUpdate();
    }
  } guard{captions, values};

  int32_t n = fill(dictName.c_str(), values, captions);
  if (n > 0) {
    bool doPrefix = prefix.Type() == VarType::Bool ? prefix.ToBool() : IsPrefixedDictionary(dictName);
    if (doPrefix && values && captions) {
      int count = std::min(values->Count(), captions->Count());
      for (int i = 0; i < count; ++i) captions->SetString(i, (*values)[i] + "_" + (*captions)[i]);
    }
    if (addAll && n > 1) {
      if (values) values->Insert(0, "0");
      if (captions) captions->Insert(0, "<全部>");
    }
  }
  return n;
}

// The server's date and time through qvCommon, or the local clock without it.
double DatabaseDate() {
  auto fn = reinterpret_cast<GetDatabaseDateFn>(gLookup("qvCommon.dll", "GetDatabaseDate"));
  return fn ? fn() : LocalNow();
}

// Midnight of the database date plus the host's "AccountDateStep" days (0 when absent), from the
// first of the host's settings files that holds it.
double BusinessDate() {
  int step = 0;
  for (const std::string& file : HostIniPaths())
    if (ReadIniValue(file, "SysInfo", "AccountDateStep", step)) break;
  return std::trunc(DatabaseDate()) + step;
}

double BusinessDate(const std::string& hostIniPath) {
  int step = 0;
  ReadIniValue(hostIniPath, "SysInfo", "AccountDateStep", step);
  return std::trunc(DatabaseDate()) + step;
}

// Gives a dialog the skin library's look; only when the host's block is mapped.
void SkinDialog(QWidget* form, int32_t option) {
  auto fn = reinterpret_cast<SkinDialogFormFn>(gLookup("qvSkin.dll", "SkinDialogForm"));
  if (fn && GlobalMemoryVariant) fn(form, option);
}
