// Filtering of the loaded rows through the find action: the user's conditions from the filter
// condition dialog, applied to the frame's dataset by deleting the records that fail them.

#include "listframe/Base_ListFrame.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dialogs/FilterDialog.h"
#include "platform/data/DataSet.h"
#include "platform/data/Variant.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/Edit.h"
#include "services/ui/Pinyin.h"
#include "services/ui/WaitForm.h"
#include "services/ui/qvComboBoxValue.h"
#include "services/ui/qvkDateTimePicker.h"

namespace {

constexpr int kNoCondition = 99;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string WithoutDashes(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char ch : s)
    if (ch != '-') r += ch;
  return r;
}

int ConditionCode(std::string_view code) {
  code = Trimmed(code);
  if (code.empty()) return kNoCondition;
  size_t i = code[0] == '-' || code[0] == '+' ? 1 : 0;
  if (i == code.size()) return kNoCondition;
  long v = 0;
  for (; i < code.size(); ++i) {
    if (code[i] < '0' || code[i] > '9') return kNoCondition;
    v = v * 10 + (code[i] - '0');
    if (v > 1000000) return kNoCondition;
  }
  return code[0] == '-' ? int(-v) : int(v);
}

// One condition with its entered value prepared once (trimmed, dashes removed for dates, read as a
// number for the order comparisons), applied to many record texts.
class PreparedCondition {
 public:
  PreparedCondition(std::string_view value, int code, bool isDate) : code_(code), isDate_(isDate) {
    std::string_view v = Trimmed(value);
    value_ = isDate ? WithoutDashes(v) : std::string(v);
    if (code_ == 6 || code_ == 7) valueIsNumber_ = TextToFloat(value_, number_);
  }

  bool IsOrder() const { return code_ == 6 || code_ == 7; }

  // The order comparisons for a record value that is a number already (its text would convert
  // back to the same number).
  bool MatchesNumber(double n) const {
    if (!valueIsNumber_) return false;
    return code_ == 6 ? n > number_ : n < number_;
  }

  bool Matches(std::string_view fieldText) const {
    std::string_view f = Trimmed(fieldText);
    std::string stripped;
    if (isDate_) {
      stripped = WithoutDashes(f);
      f = stripped;
    }
    const std::string_view v = value_;
    switch (code_) {
      case 0: return v == f;
      case 1: return v != f;
      case 2: return !v.empty() && f.substr(0, v.size()) == v;
      case 3: return v.size() <= f.size() && f.substr(f.size() - v.size()) == v;
      case 4: return !v.empty() && f.find(v) != std::string_view::npos;
      case 5: return v.empty() || f.find(v) == std::string_view::npos;
      case 6:
      case 7: {
        double n = 0;
        if (!valueIsNumber_) return false;
        if (!TextToFloat(std::string(f), n)) return false;
        return code_ == 6 ? n > number_ : n < number_;
      }
      default: return true;
    }
  }

 private:
  std::string value_;
  int code_;
  bool isDate_;
  bool valueIsNumber_ = false;
  double number_ = 0;
};

// The one text form of dates on both sides of a date condition: the day as yyyy-mm-dd, so that
// with the dashes removed the order comparisons order days and a time of day never gets in.
std::string DayText(const Variant& v) {
  if (v.IsNullOrEmpty()) return std::string();
  return DateTimeToText(std::floor(v.ToDate()));
}

// The time of day as hhmmss, for fields that hold a time only: the same fixed width on both sides,
// so the order comparisons order times (a day text would give every time the same day).
std::string TimeText(const Variant& v) {
  if (v.IsNullOrEmpty()) return std::string();
  const double d = v.ToDate();
  const long seconds = std::lround(std::fabs(d - std::trunc(d)) * 86400.0) % 86400;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02ld%02ld%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

// Filter type of a field: its data type, and whether the column shows captions of stored keys.
QString FilterType(TFieldType type, bool hasPickList) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftFloat:
    case ftBCD:
    case ftLargeint:
    case ftFMTBcd:
      return hasPickList ? QStringLiteral("string") : QStringLiteral("number");
    case ftTime:
      return QStringLiteral("time");
    case ftDate:
    case ftDateTime:
      return QStringLiteral("date");
    default:
      return QStringLiteral("string");
  }
}

// Keys looked up by the cell's text as it lies in the rows, no string made per row.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// One condition row as the walk applies it.
struct RowFilter {
  TField* field = nullptr;
  bool isDate = false;
  bool isTime = false;  // a date row over a time-only field
  bool byKeys = false;                      // a pick-list column: the stored value is one of keys
  bool everyRow = false;                    // no condition chosen
  std::unordered_set<std::string, TextHash, std::equal_to<>> keys;
  std::unique_ptr<PreparedCondition> condition;

  bool numeric = false;  // the field holds numbers

  bool Passes(const TBookmark& record, std::string& scratch) const {
    if (everyRow) return true;
    if (byKeys) return keys.find(field->TextAt(record, scratch)) != keys.end();
    if (isTime) return condition->Matches(TimeText(field->ValueAt(record)));
    if (isDate) return condition->Matches(DayText(field->ValueAt(record)));
    if (numeric && condition->IsOrder()) {
      const Variant v = field->ValueAt(record);
      return !v.IsNullOrEmpty() && condition->MatchesNumber(v.ToDouble());
    }
    return condition->Matches(field->TextAt(record, scratch));
  }
};

// Each stored key of a pick-list column whose caption passes the condition, in list order.
template <class F>
void ForEachMatchingKey(const TColumnEh& column, const QString& text, const QString& code, F&& f) {
  const TStringList& captions = column.PickList();
  const TStringList& keys = column.KeyList();
  PreparedCondition condition(text.toStdString(), ConditionCode(code.toStdString()), false);
  for (int i = 0; i < captions.Count() && i < keys.Count(); ++i)
    if (condition.Matches(captions[i])) f(keys[i]);
}

}  // namespace

// Offers the grid's visible data columns in the filter condition dialog and deletes from the
// dataset every record that fails one of the confirmed conditions; a reload brings them back.
void TBaseListFrame::acFindExecute(QObject* Sender) {
  Q_UNUSED(Sender);
  TDataSet* ds = dsData->DataSet();
  TColumnsEh* columns = DBGridEh1->Columns();
  if (!ds || !ds->Active() || ds->IsEmpty() || columns->Count() == 0) return;

  auto dlg = std::make_unique<TSelectForm>(nullptr);
  const int columnCount = columns->Count();
  std::vector<int> columnMap(static_cast<size_t>(columnCount) + 1, -1);
  dlg->FFieldTypes = QStringList();
  for (int i = 0; i <= columnCount; ++i) dlg->FFieldTypes << QString();
  // The fields are offered by caption in pinyin order, as the operator looks them up.
  std::vector<int> candidates;
  QStringList captions;
  for (int j = 0; j < columnCount; ++j) {
    TColumnEh* column = columns->Items(j);
    if (!column->Visible() || column->Checkboxes() || !ds->FindField(column->FieldName().toStdString())) continue;
    candidates.push_back(j);
    captions << column->Title()->Caption();
  }
  int offered = 0;
  for (int c : PinyinOrder(captions)) {
    const int j = candidates[static_cast<size_t>(c)];
    TColumnEh* column = columns->Items(j);
    TField* field = ds->FindField(column->FieldName().toStdString());
    columnMap[static_cast<size_t>(offered)] = j;
    dlg->FFieldTypes[offered] = FilterType(field->DataType(), column->PickList().Count() > 0);
    ++offered;
    for (int k = 1; k <= TSelectForm::kMaxRows; ++k) {
      TqvComboBoxValue* box = dlg->FieldBox(k);
      box->AddItemValue(column->Title()->Caption(), column->FieldName());
      box->SetItemIndex(0);
    }
  }
  dlg->zd1Change(dlg.get());
  if (dlg->ShowModal() != mrOk) return;

  // The rows' conditions do not change during the walk: read the dialog once.
  std::vector<RowFilter> filters;
  for (int k = 1; k <= dlg->FRowCount; ++k) {
    const int f = dlg->SelectedField(k);
    if (f < 0 || f >= offered) continue;  // typed text, no field chosen: no condition
    const QString type = dlg->FFieldTypes[f];
    TColumnEh* column = columns->Items(columnMap[static_cast<size_t>(f)]);
    const QString code = dlg->ConditionBox(k)->CurrentValue();
    RowFilter row;
    row.field = ds->FindField(column->FieldName().toStdString());
    if (!row.field) continue;
    row.numeric = FilterType(row.field->DataType(), false) == QLatin1String("number");
    if (column->PickList().Count() > 0) {
      // No condition lets every row through, also one whose value has no caption or is Null; the
      // keys are taken from the column itself, so an empty key (or one holding ";") is a key too.
      const int conditionCode = ConditionCode(code.toStdString());
      if (conditionCode < 0 || conditionCode > 7) {
        row.everyRow = true;
      } else {
        row.byKeys = true;
        ForEachMatchingKey(*column, dlg->TextEditor(k)->Text(), code,
                           [&](const std::string& key) { row.keys.insert(key); });
      }
    } else {
      QString value;
      if (type == QLatin1String("string")) {
        value = dlg->TextEditor(k)->Text();
      } else if (type == QLatin1String("number")) {
        // The plain value, without group separators, as the record's text is.
        value = QString::fromStdString(FloatToText(dlg->NumberEditor(k)->Value()));
      } else {
        TqvkDateTimePicker* picker = dlg->DateEditor(k);
        row.isDate = true;
        row.isTime = type == QLatin1String("time");
        if (picker->Checked())
          value = QString::fromStdString(row.isTime ? TimeText(picker->DateValue()) : DayText(picker->DateValue()));
      }
      row.condition = std::make_unique<PreparedCondition>(value.toStdString(), ConditionCode(code.toStdString()),
                                                          row.isDate);
    }
    filters.push_back(std::move(row));
  }

  ds->Last();
  ds->DisableControls();
  ShowWaitForm(QStringLiteral("正在努力为您筛选数据，请稍候..."));
  try {
    // Judged from the last record up, the rejected ones taken out together; the first remaining
    // record becomes current.
    const std::vector<TBookmark> records = ds->RecordBookmarks();
    std::vector<TBookmark> rejected;
    std::string scratch;
    size_t i = records.size();
    try {
      while (i > 0) {
        --i;
        for (const RowFilter& row : filters)
          if (!row.Passes(records[i], scratch)) {
            rejected.push_back(records[i]);
            break;
          }
      }
    } catch (...) {
      // The records judged before the error go; the one that failed stays current.
      ds->DeleteRecords(rejected);
      ds->GotoBookmark(records[i]);
      throw;
    }
    ds->DeleteRecords(rejected);
    ds->First();
  } catch (...) {
    ds->EnableControls();
    CloseWaitForm();
    // The rows deleted before the error are gone: so are their ticks.
    try {
      ValidateSelection();
    } catch (...) {
    }
    throw;
  }
  ds->EnableControls();
  // A batch action must not reach rows the filter took out of sight.
  ValidateSelection();
  ShowWaitForm(QStringLiteral("筛选数据成功"));
  CloseWaitForm();
}

// True when the record's field text passes the condition on the entered value. Both sides are
// trimmed; for dates the "-" are removed so that day texts compare as digit strings.
bool TBaseListFrame::MatchCondition(const QString& Value, const QString& FieldText, const QString& Code, bool IsDate) {
  PreparedCondition condition(Value.toStdString(), ConditionCode(Code.toStdString()), IsDate);
  return condition.Matches(FieldText.toStdString());
}

// The stored keys of the pick-list column whose captions pass the condition, each followed by ";".
void TBaseListFrame::MatchPickListKeys(TDBGridEh* Grid, int Col, const QString& Text, const QString& Code,
                                       QString& Keys) {
  Keys.clear();
  TColumnEh* column = Grid ? Grid->Columns()->Items(Col) : nullptr;
  if (!column) return;
  ForEachMatchingKey(*column, Text, Code,
                     [&](const std::string& key) { Keys += QString::fromStdString(key) + QLatin1Char(';'); });
}
