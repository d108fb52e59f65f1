#pragma once
// Bulk assignment changes read from a spreadsheet: the rows of the file, and the preview that
// says for every row what applying it would do, before anything is written.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/data/RightsLevel.h"
#include "services/core/SheetFile.h"

// A data row of an import file: its line in the file (1-based) and its two texts, trimmed.
struct ImportSourceRow {
  int line = 0;
  std::string account;
  std::string person;
};

// The column titles an import file must carry (the list's own, so an export imports back).
inline constexpr const char* kImportAccountTitle = "账套";
inline constexpr const char* kImportPersonTitle = "负责人";

// Other titles read as the same columns, as operators' own sheets name them; in a row holding
// several, the earlier in these lists wins.
inline constexpr const char* kImportAccountTitles[] = {"账套", "账套编号", "账套号", "账套名称"};
inline constexpr const char* kImportPersonTitles[] = {"负责人", "负责人编码", "负责人姓名", "姓名"};

// Finds the title row (the first of the first ten rows holding both titles; a report title
// above it is skipped) and returns the rows below it, blank rows left out. False with a reason
// when a title is missing.
bool ExtractImportRows(const SheetRows& sheet, std::vector<ImportSourceRow>& rows, std::string& error);

// The same straight from a file, read as it inflates: after the title row only the two titled
// columns are kept, and the read stops at the limits (rows × 2 columns, memory held) with a
// sentence that names the limit met. control, when given, reports progress and cancels.
// sheet, when given, chooses the workbook's sheet; with index -1 the first sheet holding both
// titles is read. Either way it comes back with the sheet read and the names of all.
bool ReadImportFile(const std::string& path, std::vector<ImportSourceRow>& rows, std::string& error,
                    const SheetLimits& limits = {}, SheetReadControl* control = nullptr,
                    SheetChoice* sheet = nullptr);

// What the store holds, as the preview needs it.
struct ImportDirectory {
  std::vector<std::pair<int32_t, std::string>> accounts;     // number, name
  std::vector<std::pair<std::string, std::string>> users;    // code, name
  std::unordered_map<int32_t, std::string> holders;          // account set -> person now
  int level = RightsLevel::None;                             // the operator's rights level
};

enum class ImportOutcome { Add, Change, Same, Error };
const char* ImportOutcomeText(ImportOutcome o);  // 新增, 修改, 不变, 错误

struct ImportPreviewRow {
  int line = 0;
  std::string accountText, personText;  // as the file has them
  int32_t account = -1;                 // -1 when the file's text names no account set
  std::string accountName;
  std::string person, personName;       // the person the row assigns
  std::string holder, holderName;       // who holds the account set now (empty for nobody)
  ImportOutcome outcome = ImportOutcome::Error;
  std::string reason;                   // why a row is in error, or what it repeats
};

struct ImportPreview {
  std::vector<ImportPreviewRow> rows;
  int adds = 0, changes = 0, same = 0, errors = 0;
  // Applying needs every row free of errors (or the operator skipping them) and something to write.
  bool CanApply(bool skipErrors = false) const { return (skipErrors || errors == 0) && adds + changes > 0; }
  // The error rows' lines and reasons, one a line: what skipping leaves out.
  std::string SkippedText() const;
  // "新增n条，修改n条，不变n条，错误n条"
  std::string Summary() const;
};

ImportPreview BuildImportPreview(const std::vector<ImportSourceRow>& rows, const ImportDirectory& dir);

// A person's code or name as it is compared: every space in it gone (ASCII, ideographic,
// no-break) and Latin letters in lower case.
std::string FoldImportName(const std::string& s);

// Spaces around a value go (ASCII blanks, the ideographic space, no-break space); full-width
// digits read as digits. Exposed for the hand-over and the command line.
std::string TrimImportText(const std::string& s);
// A whole account-set number 0..2^31-1 written with ASCII or full-width digits ("7", "７",
// "7.0" as a spreadsheet stores it); false for anything else.
bool ParseImportAccountNumber(const std::string& text, int32_t& number);

// A business call: method, parameter text -> result (negative on failure), answer, error.
using TBusinessCall =
    std::function<int(const std::string& method, const std::string& params, std::string& answer, std::string& error)>;

// Fills the account sets (Get_fundinfo_ztfzr) and the current holders (Get_Ztfzrwh_List of all
// account sets) of dir through `call`; users and level are the caller's.
bool LoadImportDirectory(const TBusinessCall& call, ImportDirectory& dir, std::string& error);

// The parameters of Import_Ztfzrwh for the rows that change something, each with the holder the
// preview saw: FundID, FZR and FZR_OLD lists in one order. Error rows are never among them.
std::string ImportApplyParams(const ImportPreview& preview);

// The parameters of Handover_Ztfzrwh: from hands the account sets over to to.
std::string HandoverParams(const std::string& from, const std::string& to, const std::vector<int32_t>& ids);
// The undo call's parameter text for a batch number as the operator typed it.
std::string UndoParams(const std::string& batch);
// The parameters of Update_Ztfzrwh giving one person the account sets the preview changes: FundID
// and FZR_OLD (the holder each row showed) in one order, FZR the person of the first such row.
std::string SetPersonParams(const ImportPreview& preview);

// The preview as a text table for the command line: counts, then one line per row.
std::string FormatImportPreview(const ImportPreview& preview);

// Writes the import template: the two column titles and two example rows. The file appears whole
// or not at all (written in a private folder beside it, then renamed into place).
bool WriteImportTemplate(const std::string& path, std::string& error);
