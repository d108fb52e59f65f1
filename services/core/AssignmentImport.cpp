/*
 * Turns the two titled columns of a spreadsheet into source rows, judges each row against a
 * directory of account sets, users and current holders, and renders the result as parameter text
 * for business calls. ExtractImportRows and ReadImportFile feed the same collector, one from cells
 * in memory, the other from a file. BuildImportPreview needs the directory filled beforehand; it
 * resolves numbers, codes and names and settles repeated account sets. The parameter builders then
 * pick rows by the outcome it set and only return text, so sending it is left to the caller.
 */
#include "services/core/AssignmentImport.h"

#include <unordered_set>

#include <pugixml.hpp>
#include <xlsxwriter.h>

#include "platform/data/RecordsetXml.h"
#include "platform/os/PrivateFiles.h"

namespace {

// Bytes of the UTF-8 blanks that are trimmed besides ASCII ones.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";          // U+00A0

// Length in bytes of the blank starting at i, 0 when there is none; i must be below s.size(). Near
// the end substr returns fewer bytes, which then simply do not match.
size_t BlankAt(const std::string& s, size_t i) {
  if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') return 1;
  std::string_view v(s);
  if (v.substr(i, 3) == kIdeographicSpace) return 3;
  if (v.substr(i, 2) == kNoBreakSpace) return 2;
  return 0;
}

// The mirror of BlankAt: the length of the blank that ends just before end. The whole sequence is
// compared, because its last byte alone (80 or A0) also ends other UTF-8 characters.
size_t BlankBefore(const std::string& s, size_t end) {
  if (end >= 1 && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r' || s[end - 1] == '\n')) return 1;
  std::string_view v(s);
  if (end >= 3 && v.substr(end - 3, 3) == kIdeographicSpace) return 3;
  if (end >= 2 && v.substr(end - 2, 2) == kNoBreakSpace) return 2;
  return 0;
}

// Full-width digits (U+FF10..U+FF19, bytes EF BC 90..99) as ASCII digits.
std::string NarrowDigits(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The third byte carries the digit: EF BC 97 gives '0' + (97 - 90 hex) = '7'. The bound on i +
    // 2 keeps a text cut off inside a character from being read past its end; such bytes are
    // copied as they are.
    if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBC &&
        static_cast<unsigned char>(s[i + 2]) >= 0x90 && static_cast<unsigned char>(s[i + 2]) <= 0x99) {
      r += static_cast<char>('0' + (static_cast<unsigned char>(s[i + 2]) - 0x90));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

std::string Quoted(const std::string& s) { return "“" + s + "”"; }

}  // namespace

// Narrows the digits only after both ends are trimmed, and blanks inside the text stay. The b < e
// and e > b tests let a text of blanks alone end as "".
std::string TrimImportText(const std::string& s) {
  size_t b = 0, e = s.size(), n;
  while (b < e && (n = BlankAt(s, b)) > 0) b += n;
  while (e > b && (n = BlankBefore(s, e)) > 0) e -= n;
  return NarrowDigits(s.substr(b, e - b));
}

// Going byte by byte does not split characters wrongly: both multi-byte blanks start with a lead
// byte, so in valid UTF-8 BlankAt cannot match in the middle of another character. Only A to Z are
// lowered; other bytes pass unchanged.
std::string FoldImportName(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0, n; i < s.size();) {
    if ((n = BlankAt(s, i)) > 0) {
      i += n;
      continue;
    }
    char c = s[i++];
    r += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return r;
}

bool ParseImportAccountNumber(const std::string& text, int32_t& number) {
  // The common case, plain ASCII digits, without a copy.
  if (!text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos) {
    // At most ten digits reach this loop, so the 64-bit sum cannot overflow before the range test:
    // 2147483647 passes and 2147483648 is refused. On refusal number keeps its old value.
    int64_t v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    if (v > 2147483647LL) return false;
    number = static_cast<int32_t>(v);
    return true;
  }
  std::string t = NarrowDigits(text);
  // A spreadsheet may store a whole number as "7.0" or "7.00".
  if (size_t dot = t.find('.'); dot != std::string::npos) {
    // Only zeros may follow the dot: "7.00" and "7." become "7", while "7.5" and "7.0.0" are
    // refused. ".0" leaves an empty text, which the next test refuses.
    if (t.find_first_not_of('0', dot + 1) != std::string::npos) return false;
    t.resize(dot);
  }
  // Length and digits are tested before stoll, which would otherwise throw on an empty or too long
  // text. Signs are not digits, so "-7" fails here.
  if (t.empty() || t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos) return false;
  long long v = std::stoll(t);
  if (v > 2147483647LL) return false;
  number = static_cast<int32_t>(v);
  return true;
}

namespace {

// Finds the title row among the first ten and keeps the two titled columns of the rows below it.
class ImportRowCollector : public SheetConsumer {
 public:
  explicit ImportRowCollector(std::vector<ImportSourceRow>& rows) : rows_(rows) {}

  // Until the titles are found every column is wanted, since they may stand anywhere; the test of
  // titled_ comes first, so the -1 columns are not compared before then.
  bool Wants(uint32_t col) const override {
    return !titled_ || col == static_cast<uint32_t>(accountCol_) || col == static_cast<uint32_t>(personCol_);
  }

  // Works in two phases: rows up to and including the title row only search for titles, later rows
  // are collected. Returning false ends the read with error set.
  bool Row(uint32_t number, std::vector<SheetCell>& cells, SheetHeld& held, std::string& error) override {
    if (!titled_) {
      if (number > kTitleRows) return NoTitle(error);
      int a = -1, p = -1, ra = 99, rp = 99;  // columns and the rank of their titles
      // The rank is the title's place in its list, lower being better. With "账套名称" (3) in one cell
      // and "账套编号" (1) in a later one, the later cell wins; at equal rank the strict comparison
      // keeps the first.
      auto rank = [](const std::string& t, const auto& titles) {
        int i = 0;
        for (const char* title : titles) {
          if (t == title) return i;
          ++i;
        }
        return 99;
      };
      for (const SheetCell& c : cells) {
        std::string t = TrimImportText(c.text);
        if (int r = rank(t, kImportAccountTitles); r < ra) ra = r, a = static_cast<int>(c.col);
        if (int r = rank(t, kImportPersonTitles); r < rp) rp = r, p = static_cast<int>(c.col);
      }
      sawAccount_ = sawAccount_ || a >= 0;
      sawPerson_ = sawPerson_ || p >= 0;
      // Both titles must stand in the same row. A row holding just one leaves the search running,
      // but the flags above remember it for the error text.
      if (a >= 0 && p >= 0) {
        titled_ = true;
        accountCol_ = a;
        personCol_ = p;
      }
      return true;
    }
    ImportSourceRow row;
    row.line = static_cast<int>(number);
    for (const SheetCell& c : cells) {
      if (c.col == static_cast<uint32_t>(accountCol_)) row.account = TrimImportText(c.text);
      if (c.col == static_cast<uint32_t>(personCol_)) row.person = TrimImportText(c.text);
    }
    // A row with only one of its two texts is kept, so that the preview can report the empty side
    // with its line number.
    if (row.account.empty() && row.person.empty()) return true;
    // What this row holds now: its two cells, their texts where too long for the string itself,
    // and its share of the vector's room.
    const size_t capacity = rows_.capacity();
    rows_.push_back(std::move(row));
    const ImportSourceRow& kept = rows_.back();
    held.cells += 2;
    held.bytes += kHeapOf(kept.account) + kHeapOf(kept.person);
    // Only growth of the vector is charged: going from 4 to 8 places adds four row sizes, and a
    // row that fits in existing room adds just its texts.
    if (rows_.capacity() != capacity) held.bytes += (rows_.capacity() - capacity) * sizeof(ImportSourceRow);
    return true;
  }

  // At the end of the sheet: false with the reason when no title row was found.
  bool Finish(std::string& error) const { return titled_ || NoTitle(error); }
  bool Titled() const { return titled_; }
  // Whether error is this collector's own "no title row" sentence.
  bool NoTitleSeen(const std::string& error) const {
    std::string mine;
    // NoTitle is called here to build the sentence for comparison; its result is always false.
    // Comparing texts separates a sheet without titles from a read that failed for another reason.
    return !titled_ && NoTitle(mine) == false && mine == error;
  }

 private:
  static constexpr uint32_t kTitleRows = 10;
  // A capacity above 15 is taken to mean a separate heap block, counted with one byte for the
  // terminator: capacity 30 gives 31. Shorter texts count as part of the row itself.
  static uint64_t kHeapOf(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

  bool NoTitle(std::string& error) const {
    if (!sawAccount_ && !sawPerson_)
      error = "文件中没有“账套”和“负责人”两列（列标题应在前10行中）";
    else
      error = std::string("文件中没有“") + (sawAccount_ ? kImportPersonTitle : kImportAccountTitle) + "”列";
    return false;
  }

  std::vector<ImportSourceRow>& rows_;
  bool titled_ = false, sawAccount_ = false, sawPerson_ = false;
  int accountCol_ = -1, personCol_ = -1;
};

}  // namespace

// Replays the sheet through the collector as a stream would, with lines numbered from 1. On
// failure rows comes back empty.
bool ExtractImportRows(const SheetRows& sheet, std::vector<ImportSourceRow>& rows, std::string& error) {
  rows.clear();
  error.clear();
  ImportRowCollector collector(rows);
  SheetHeld held;
  std::vector<SheetCell> cells;
  for (size_t r = 0; r < sheet.size(); ++r) {
    cells.clear();
    for (size_t c = 0; c < sheet[r].size(); ++c)
      if (collector.Wants(static_cast<uint32_t>(c))) cells.push_back({static_cast<uint32_t>(c), sheet[r][c]});
    if (!collector.Row(static_cast<uint32_t>(r + 1), cells, held, error)) {
      rows.clear();
      return false;
    }
  }
  if (!collector.Finish(error)) {
    rows.clear();
    return false;
  }
  return true;
}

bool ReadImportFile(const std::string& path, std::vector<ImportSourceRow>& rows, std::string& error,
                    const SheetLimits& limits, SheetReadControl* control, SheetChoice* sheet) {
  rows.clear();
  error.clear();
  // Gives back the memory of the rows as well as the rows, so a failed read of a large file does
  // not leave its room allocated with the caller.
  auto fail = [&] {
    rows.clear();
    rows.shrink_to_fit();
    return false;
  };
  std::string bytes;
  if (!ReadSheetFileBytes(path, bytes, error, limits)) return fail();
  SheetChoice local;
  SheetChoice& choice = sheet ? *sheet : local;
  // Must be taken before the loop, which overwrites choice.index with the sheet being tried.
  const bool findSheet = choice.index < 0;
  // Each sheet is read under the limits of its own; one without titles stops after ten rows.
  std::string firstError;
  for (int i = findSheet ? 0 : choice.index;; ++i) {
    rows.clear();
    choice.index = i;
    ImportRowCollector collector(rows);
    std::string why;
    // Finish is still needed after a good read: a sheet shorter than the title search ends without
    // the collector ever having refused a row.
    if (ReadSheetStreamBytes(bytes, collector, why, limits, control, &choice) && collector.Finish(why)) return true;
    // Only a missing title row moves the search on to the next sheet. Any other failure ends it at
    // once, so its reason is not replaced by a complaint about titles.
    if (!findSheet || !collector.NoTitleSeen(why)) {
      error = why;
      return fail();
    }
    if (firstError.empty()) firstError = why;
    if (i + 1 >= int(choice.names.size())) {
      // With no sheet fitting, the choice goes back to the first sheet and its reason is the one
      // reported, so the index and the text agree.
      choice.index = 0;
      error = firstError;
      if (choice.names.size() > 1)
        error += "（已查看全部" + std::to_string(choice.names.size()) + "个工作表）";
      return fail();
    }
  }
}

std::string ImportPreview::SkippedText() const {
  std::string out;
  for (const ImportPreviewRow& r : rows)
    if (r.outcome == ImportOutcome::Error) out += "第" + std::to_string(r.line) + "行：" + r.reason + "\n";
  return out;
}

const char* ImportOutcomeText(ImportOutcome o) {
  switch (o) {
    case ImportOutcome::Add: return "新增";
    case ImportOutcome::Change: return "修改";
    case ImportOutcome::Same: return "不变";
    case ImportOutcome::Error: break;
  }
  return "错误";
}

std::string ImportPreview::Summary() const {
  return "新增" + std::to_string(adds) + "条，修改" + std::to_string(changes) + "条，不变" + std::to_string(same) +
         "条，错误" + std::to_string(errors) + "条";
}

// Each row passes through account set, person, outcome and repeat check in that order, and the
// first reason found is the one kept. The look-ups hold pointers and views into dir.accounts, so
// dir must stay unchanged during the call.
ImportPreview BuildImportPreview(const std::vector<ImportSourceRow>& rows, const ImportDirectory& dir) {
  // Look-ups built once: number -> name, code -> name, name -> codes; name -> numbers only when a
  // row names its account set by name (files mostly carry numbers, and the map is the costly one).
  std::unordered_map<int32_t, const std::string*> accountName;
  accountName.reserve(dir.accounts.size());
  for (const auto& [id, name] : dir.accounts) accountName.emplace(id, &name);
  std::unordered_map<std::string_view, std::vector<int32_t>> accountsByName;
  // Builds the map on first use. Its keys are views of the names in dir.accounts, compared
  // exactly, without the folding used for people.
  auto byName = [&]() -> const std::unordered_map<std::string_view, std::vector<int32_t>>& {
    if (accountsByName.empty())
      for (const auto& [id, name] : dir.accounts) accountsByName[name].push_back(id);
    return accountsByName;
  };
  // Codes and names are compared folded ("王　芳" is 王芳, "ZhouQiang" is zhouqiang).
  std::unordered_map<std::string, std::string> userName;
  std::unordered_map<std::string, std::vector<std::string>> usersByCode, usersByName;
  for (const auto& [code, name] : dir.users) {
    userName.emplace(code, name);
    usersByCode[FoldImportName(code)].push_back(code);
    usersByName[FoldImportName(name)].push_back(code);
  }
  // A code missing from the user list is shown as itself, so a holder who is no longer listed
  // still appears.
  auto nameOf = [&](const std::string& code) {
    auto it = userName.find(code);
    return it == userName.end() ? code : it->second;
  };

  ImportPreview pv;
  pv.rows.reserve(rows.size());
  std::unordered_map<int32_t, size_t> firstRowOf;  // account set -> its first row in the preview
  firstRowOf.reserve(rows.size());
  for (const ImportSourceRow& src : rows) {
    ImportPreviewRow row;
    row.line = src.line;
    row.accountText = src.account;
    row.personText = src.person;

    int32_t number = 0;
    if (src.account.empty()) {
      row.reason = "账套为空";
    } else if (ParseImportAccountNumber(src.account, number)) {
      if (accountName.count(number)) row.account = number;
      else row.reason = "账套不存在：" + src.account;
    } else if (auto it = byName().find(src.account); it != byName().end()) {
      if (it->second.size() == 1) row.account = it->second.front();
      else row.reason = "账套名称" + Quoted(src.account) + "对应多个账套，请用账套编号";
    } else {
      row.reason = "账套不存在：" + src.account;
    }
    if (row.account >= 0) {
      row.accountName = *accountName[row.account];
      // Who holds it now is shown whatever else is wrong with the row.
      if (auto held = dir.holders.find(row.account); held != dir.holders.end()) {
        row.holder = held->second;
        row.holderName = nameOf(held->second);
      }
    }

    const std::string folded = FoldImportName(src.person);
    if (row.reason.empty()) {
      if (src.person.empty()) {
        row.reason = "负责人为空";
      } else if (userName.count(src.person)) {
        row.person = src.person;
      } else if (auto c = usersByCode.find(folded); c != usersByCode.end() && c->second.size() == 1) {
        row.person = c->second.front();
      } else if (auto it = usersByName.find(folded); it != usersByName.end()) {
        if (it->second.size() == 1) {
          row.person = it->second.front();
        } else {
          std::string codes;
          for (const std::string& c : it->second) codes += (codes.empty() ? "" : "、") + c;
          row.reason = "姓名" + Quoted(src.person) + "对应多个用户（" + codes + "），请用用户代码";
        }
      } else {
        row.reason = "用户不存在：" + src.person;
      }
    }
    if (!row.person.empty()) row.personName = nameOf(row.person);

    if (row.reason.empty()) {
      // Tested before the rights level, so a row that changes nothing is no error for an operator
      // without the right to change.
      if (row.holder == row.person) row.outcome = ImportOutcome::Same;
      else if (dir.level < RightsLevel::Change) row.reason = "无权限：导入需要新增和修改账套负责人的权限";
      else row.outcome = row.holder.empty() ? ImportOutcome::Add : ImportOutcome::Change;
    }

    // The same account set again: the same person repeats the row, another person is a conflict.
    if (row.reason.empty()) {
      // Only rows without a reason are entered, and emplace keeps the first row's index. Later
      // rows are therefore compared with that first row, not with the one just before.
      auto [it, first] = firstRowOf.emplace(row.account, pv.rows.size());
      if (!first) {
        ImportPreviewRow& earlier = pv.rows[it->second];
        if (earlier.outcome != ImportOutcome::Error && earlier.person == row.person) {
          row.outcome = ImportOutcome::Same;
          row.reason = "与第" + std::to_string(earlier.line) + "行重复";
        } else {
          const std::string why = "账套" + std::to_string(row.account) + "在文件中出现多次且负责人不同（第" +
                                  std::to_string(earlier.line) + "行与第" + std::to_string(row.line) + "行）";
          row.reason = why;
          row.outcome = ImportOutcome::Error;  // even where its person already holds the account set
          if (earlier.outcome != ImportOutcome::Error) {
            earlier.outcome = ImportOutcome::Error;
            earlier.reason = why;
          }
        }
      }
    }
    // A reason means an error except on a Same row, where it only tells which line is repeated.
    if (!row.reason.empty() && row.outcome != ImportOutcome::Same) row.outcome = ImportOutcome::Error;
    pv.rows.push_back(std::move(row));
  }
  // Counted after the loop because a later conflict can turn an earlier Add or Change into an
  // error.
  for (const ImportPreviewRow& r : pv.rows) {
    switch (r.outcome) {
      case ImportOutcome::Add: ++pv.adds; break;
      case ImportOutcome::Change: ++pv.changes; break;
      case ImportOutcome::Same: ++pv.same; break;
      case ImportOutcome::Error: ++pv.errors; break;
    }
  }
  return pv;
}

// Both reads go through one helper, which finds the two fields by name before visiting any record.
// The second call is made only if the first succeeds; if the second fails, dir already holds the
// new account sets but no complete holders.
bool LoadImportDirectory(const TBusinessCall& call, ImportDirectory& dir, std::string& error) {
  auto read = [&](const char* method, const char* params, const char* a, const char* b, auto&& onRow) {
    std::string answer;
    if (call(method, params, answer, error) < 0) return false;
    RecordsetPtr rs = ReadRecordsetXml(answer, &error);
    if (!rs) return false;
    int ia = rs->FieldIndex(a), ib = rs->FieldIndex(b);
    if (ia < 0 || ib < 0) {
      error = std::string(method) + "的回答缺少字段";
      return false;
    }
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) onRow(rs->Value(ia), rs->Value(ib));
    return true;
  };
  dir.accounts.clear();
  dir.holders.clear();
  return read("Get_fundinfo_ztfzr", "", "l_ztbh", "vc_name",
              [&](const Variant& id, const Variant& name) {
                dir.accounts.emplace_back(id.ToInt(), name.ToString());
              }) &&
         read("Get_Ztfzrwh_List", "<Param FundID=\"\"/>", "L_ZTBH", "VC_FZR",
              [&](const Variant& id, const Variant& fzr) { dir.holders[id.ToInt()] = fzr.ToString(); });
}

namespace {

// Building the text through pugixml escapes quotes, ampersands and angle brackets in the values,
// so typed text cannot break the element. Attributes keep the given order; a batch "12" gives
// <Param PCH="12"/>.
std::string ParamText(const std::vector<std::pair<const char*, std::string>>& attrs) {
  pugi::xml_document doc;
  pugi::xml_node p = doc.append_child("Param");
  for (const auto& [name, value] : attrs) p.append_attribute(name) = value.c_str();
  struct Writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  } w;
  doc.save(w, "", pugi::format_raw | pugi::format_no_declaration);
  return w.text;
}

}  // namespace

std::string HandoverParams(const std::string& from, const std::string& to, const std::vector<int32_t>& ids) {
  std::string list;
  for (int32_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  return ParamText({{"FZR_FROM", from}, {"FZR_TO", to}, {"FundID", list}});
}

std::string UndoParams(const std::string& batch) { return ParamText({{"PCH", batch}}); }

std::string ImportApplyParams(const ImportPreview& preview) {
  std::string ids, to, from;
  std::unordered_set<int32_t> done;
  for (const ImportPreviewRow& r : preview.rows) {
    if (r.outcome != ImportOutcome::Add && r.outcome != ImportOutcome::Change) continue;
    // Keeps an account set from being listed twice even in a preview not built by
    // BuildImportPreview, which already marks repeats as Same or Error.
    if (!done.insert(r.account).second) continue;
    // Taken before ids grows and used for all three lists, because from may still be empty after
    // an Add. Set 7 added for lina and set 12 moved from chen to lina give "7,12", "lina,lina" and
    // ",chen"; the leading comma keeps the positions in step.
    const bool first = ids.empty();
    ids += (first ? "" : ",") + std::to_string(r.account);
    to += (first ? "" : ",") + r.person;
    from += (first ? "" : ",") + r.holder;
  }
  return ParamText({{"FundID", ids}, {"FZR", to}, {"FZR_OLD", from}});
}

std::string SetPersonParams(const ImportPreview& preview) {
  std::string ids, from, to;
  for (const ImportPreviewRow& r : preview.rows) {
    // Add rows are left out here, unlike in ImportApplyParams, so each listed account set has a
    // holder to name in FZR_OLD.
    if (r.outcome != ImportOutcome::Change) continue;
    const bool first = ids.empty();
    if (first) to = r.person;
    ids += (first ? "" : ",") + std::to_string(r.account);
    from += (first ? "" : ",") + r.holder;
  }
  return ParamText({{"FundID", ids}, {"FZR", to}, {"FZR_OLD", from}});
}

std::string FormatImportPreview(const ImportPreview& preview) {
  std::string out = preview.Summary() + "\n行号\t账套\t账套名称\t原负责人\t新负责人\t结果\t说明\n";
  for (const ImportPreviewRow& r : preview.rows) {
    // Where the account set or person was not resolved, the file's own text is shown instead, so
    // an error row can be recognised.
    out += std::to_string(r.line) + "\t" + (r.account >= 0 ? std::to_string(r.account) : r.accountText) + "\t" +
           r.accountName + "\t" + r.holder + "\t" + (r.person.empty() ? r.personText : r.person) + "\t" +
           ImportOutcomeText(r.outcome) + "\t" + r.reason + "\n";
  }
  return out;
}

bool WriteImportTemplate(const std::string& path, std::string& error) {
  TStagedFile staged(path);
  if (!staged.Ok()) {
    error = "无法保存" + path + "：" + staged.Error();
    return false;
  }
  // The workbook is written to the staged path. Every failure below returns before a successful
  // Commit, so the target path does not receive a partial file.
  lxw_workbook* wb = workbook_new(staged.WritePath().c_str());
  if (!wb) {
    error = "写模板失败：无法创建文件";
    return false;
  }
  lxw_worksheet* ws = workbook_add_worksheet(wb, "账套负责人");
  worksheet_set_column(ws, 0, 0, 24, nullptr);
  worksheet_set_column(ws, 1, 1, 16, nullptr);
  worksheet_write_string(ws, 0, 0, kImportAccountTitle, nullptr);
  worksheet_write_string(ws, 0, 1, kImportPersonTitle, nullptr);
  // The example rows show both accepted forms: a number with a user code, then an account set name
  // with a person's name. Rows and columns count from 0 here, so the titles are in the sheet's
  // first row.
  worksheet_write_number(ws, 1, 0, 1, nullptr);
  worksheet_write_string(ws, 1, 1, "lina", nullptr);
  worksheet_write_string(ws, 2, 0, "华夏成长混合", nullptr);
  worksheet_write_string(ws, 2, 1, "王芳", nullptr);
  // libxlsxwriter writes the file only on closing, so this must succeed before Commit moves it
  // into place.
  if (lxw_error rc = workbook_close(wb); rc != LXW_NO_ERROR) {
    error = std::string("写模板失败：") + lxw_strerror(rc);
    return false;
  }
  if (!staged.Commit()) {
    error = "无法保存" + path + "：" + staged.Error();
    return false;
  }
  return true;
}
