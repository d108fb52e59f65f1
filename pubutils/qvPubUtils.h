#pragma once
// Module-wide state shared with the host (the settings block) and the small host services the
// other units call: dictionary fill, database and business dates, dialog skin.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/data/StringList.h"
#include "platform/data/Variant.h"

class QWidget;
class TBaseListFrame;

// Windows API functions' calling convention for the exports; x86-64 has a single convention.
#if defined(__i386__)
#define QV_STDCALL __attribute__((stdcall))
#else
#define QV_STDCALL
#endif

// The host-shared settings block: 352 bytes, created and filled by the host, only read here.
// Colours are VCL colour values (0x00BBGGRR or a system colour).
#pragma pack(push, 1)
struct TGlobalMemoryVariant {
  uint8_t Host0[256];
  int32_t GridRowColor;        // 256
  int32_t GridAltRowColor;     // 260
  uint8_t Host264[4];
  int32_t GridSelectedColor;   // 268
  uint8_t Host272[36];
  int32_t GridStateFontColor;  // 308
  uint8_t Host312[40];
};
#pragma pack(pop)
static_assert(sizeof(TGlobalMemoryVariant) == 352, "the host block is 352 bytes");
static_assert(offsetof(TGlobalMemoryVariant, GridRowColor) == 256, "host block layout");
static_assert(offsetof(TGlobalMemoryVariant, GridAltRowColor) == 260, "host block layout");
static_assert(offsetof(TGlobalMemoryVariant, GridSelectedColor) == 268, "host block layout");
static_assert(offsetof(TGlobalMemoryVariant, GridStateFontColor) == 308, "host block layout");

constexpr size_t kGlobalMemorySize = sizeof(TGlobalMemoryVariant);

// The block's POSIX name for an application handle: "/GlobalMemoryVariantOf<handle>".
inline std::string GlobalMemoryName(int32_t handle) { return "/GlobalMemoryVariantOf" + std::to_string(handle); }

extern const TGlobalMemoryVariant* GlobalMemoryVariant;  // null until mapped
bool GlobalMemoryOpen();

void OpenGlobalMemory(int32_t handle);
void CloseGlobalMemory();

// Parameter provider of a list: called with an empty text; true when the text now holds the
// XML parameter document of the call.
using TGetParamsFunc = bool (*)(void* userData, std::string& params);
// The type of SHOW_ZTFZRWH_LIST.
using TShowListFunc = TBaseListFrame* (QV_STDCALL*)(QWidget* parent, int32_t moduleParam, TGetParamsFunc getParams,
                                                     void* userData);

int32_t FillDictionaryLists(const std::string& dictName, TStringList* values, TStringList* captions,
                            bool addAll = false, const Variant& prefix = Variant::Null());
double DatabaseDate();
double BusinessDate();
double BusinessDate(const std::string& hostIniPath);
void SkinDialog(QWidget* form, int32_t option);

// The run-time lookup of the maker's libraries behind the services (GetLibProcAddress unless
// replaced); returns the previous one. Null restores the real lookup.
using TLibraryLookup = void* (*)(const std::string& libFile, const std::string& funcName);
TLibraryLookup SetLibraryLookup(TLibraryLookup lookup);
