/*
 * Builds a dialog of ten prepared condition rows, showing one at first and revealing more on
 * request, with the last used rows carried between runs in a settings file. Choosing a field leads
 * through its change handler to SetupConditionRow, which looks the field's type up in FFieldTypes,
 * rebuilds the comparison list and leaves one of three overlapping value editors visible. That
 * visibility is the shared state: restoring and saving both use it to decide which editor holds
 * the value. The caller must fill the field boxes and FFieldTypes before showing the dialog,
 * because FormShow restores the saved rows against them.
 */
#include "dialogs/FilterDialog.h"

#include <QFileInfo>

#include "pubutils/qvPubUtils.h"
#include "platform/data/StringList.h"
#include "platform/data/Variant.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Button.h"
#include "platform/ui/Component.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "services/core/IniFile.h"
#include "services/core/Utils.h"
#include "services/ui/qvComboBoxValue.h"
#include "services/ui/qvkDateTimePicker.h"

namespace {

// Restoring and saving share this section and the key names below it, so a change on one side must
// be made on the other or earlier selections are lost.
const char* const kSection = "LastSelect";

// Joins prefix and row number, so row 3's field box is "zd3". The constructor names the controls
// this way and the lookups find them the same way; the two must stay in step.
QString RowName(const char* prefix, int k) { return QString::fromLatin1(prefix) + QString::number(k); }
std::string Key(const char* name, int k) { return name + std::to_string(k); }

// Checked before the settings file is opened for reading or writing, so without the file restoring
// and saving are both skipped.
bool SettingsFileExists() { return QFileInfo::exists(QString::fromStdString(IniFilename())); }

struct Condition {
  const char* caption;
  // Kept as the item's value in the box and written to the settings file, so renumbering a code
  // would change the meaning of conditions already saved.
  const char* code;
};
const Condition kTextConditions[] = {{"等于", "0"},   {"不等于", "1"}, {"开头是", "2"},
                                     {"结尾是", "3"}, {"包含", "4"},   {"不包含", "5"}};
// Equal and not equal share codes 0 and 1 with the text list; greater and less continue at 6 and
// 7, after the text-only codes 2 to 5.
const Condition kOrderConditions[] = {{"等于", "0"}, {"不等于", "1"}, {"大于", "6"}, {"小于", "7"}};

// Appends the half-open range from first to last without clearing the box, so a caller that
// replaces a list must clear it first.
void AddConditions(TqvComboBoxValue* box, const Condition* first, const Condition* last) {
  for (const Condition* c = first; c != last; ++c)
    box->AddItemValue(QString::fromUtf8(c->caption), QString::fromLatin1(c->code));
}

}  // namespace

// Creates all ten rows up front and shows only the first, so adding a row later is a matter of
// making its controls visible.
TSelectForm::TSelectForm(QObject* AOwner) : TBaseDialogForm(AOwner) {
  setObjectName(QStringLiteral("SelectForm"));
  SetCaption(QStringLiteral("筛选条件设置"));
  SetPosition(poScreenCenter);
  SetClientWidth(397);
  SetClientHeight(223);
  SetFont(VclFont(QStringLiteral("MS Sans Serif"), -11));
  LabelDesc->SetCaption(QString());
  PanelHead->SetWidth(397);
  PanelFoot->SetBounds(0, 182, 397, 41);
  BBtnOK->SetLeft(186);
  BBtnOK->SetModalResult(mrOk);
  BBtnOK->OnClick = {this, &TSelectForm::BBtnOKClick};
  BBtnCancel->SetLeft(290);

  PanelMiddle = new TPanel(this);
  PanelMiddle->SetName(QStringLiteral("PanelMiddle"));
  PanelMiddle->SetBevelOuter(bvNone);
  PanelMiddle->SetBounds(0, 25, 397, 157);
  // Fills the space between the head and foot strips, so the panel gains the height the form gains
  // when rows are added.
  PanelMiddle->SetAlign(alClient);

  const QFont rowFont = VclFont(QStringLiteral("宋体"), -12);
  using Handler = void (TSelectForm::*)(QObject*);
  // Indexed by row minus one. Each handler passes on its own fixed row number, so the order of the
  // entries must follow the rows.
  static const Handler kChange[kMaxRows] = {&TSelectForm::zd1Change, &TSelectForm::zd2Change, &TSelectForm::zd3Change,
                                            &TSelectForm::zd4Change, &TSelectForm::zd5Change, &TSelectForm::zd6Change,
                                            &TSelectForm::zd7Change, &TSelectForm::zd8Change, &TSelectForm::zd9Change,
                                            &TSelectForm::zd10Change};
  for (int k = 1; k <= kMaxRows; ++k) {
    // Rows are 30 apart: row 1 starts at 40, row 2 at 70 and row 10 at 310.
    const int top = 40 + 30 * (k - 1);
    auto* zd = new TqvComboBoxValue(PanelMiddle);
    zd->SetName(RowName("zd", k));
    zd->SetFont(rowFont);
    zd->SetBounds(22, top, 114, 20);
    zd->SetDropDownCount(16);
    zd->OnChange = {this, kChange[k - 1]};
    zd->SetVisible(k == 1);

    auto* tj = new TqvComboBoxValue(PanelMiddle);
    tj->SetName(RowName("tj", k));
    tj->SetFont(rowFont);
    tj->SetBounds(150, top, 73, 20);
    tj->SetDropDownCount(16);
    // These lists serve until a field is chosen; SetupConditionRow then replaces them with the
    // list for its type.
    if (k == 1) {
      AddConditions(tj, std::begin(kTextConditions), std::end(kTextConditions));
      tj->AddItemValue(QStringLiteral("大于"), QStringLiteral("6"));
      tj->AddItemValue(QStringLiteral("小于"), QStringLiteral("7"));
    } else {
      AddConditions(tj, std::begin(kTextConditions), std::end(kTextConditions));
    }
    tj->SetVisible(k == 1);

    auto* edit = new TEdit(PanelMiddle);
    edit->SetName(RowName("Edit", k));
    edit->SetFont(rowFont);
    edit->SetBounds(237, top, k == 5 ? 128 : 129, 21);
    edit->SetVisible(k == 1);

    // The number and date editors sit at the same left and top as the text editor and start
    // hidden, since just one of the three is meant to show in a row.
    auto* cedit = new TCurrencyEdit(PanelMiddle);
    cedit->SetName(RowName("cEdit", k));
    cedit->SetFont(rowFont);
    cedit->SetAutoSize(false);
    cedit->SetBounds(237, top, 129, 20);
    cedit->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    cedit->SetFormatOnEditing(true);
    cedit->SetMaxLength(21);
    cedit->Hide();

    auto* dedit = new TqvkDateTimePicker(PanelMiddle);
    dedit->SetName(RowName("dEdit", k));
    dedit->SetFont(rowFont);
    dedit->SetBounds(237, top, 129, 20);
    dedit->Hide();
  }

  ToolButton1 = new TButton(PanelMiddle);
  ToolButton1->SetName(QStringLiteral("ToolButton1"));
  ToolButton1->SetCaption(QStringLiteral("新增筛选项"));
  ToolButton1->SetAccelerator(QKeySequence(Qt::ALT | Qt::Key_X));  // xīn
  ToolButton1->SetBounds(302, 5, 75, 25);
  ToolButton1->OnClick = {this, &TSelectForm::ToolButton1Click};

  // The design tab order inside the middle panel.
  QList<TWinControl*> order;
  // A name that finds no control is skipped, so the remaining controls still get consecutive tab
  // positions.
  auto add = [&](const char* prefix, int k) {
    if (auto* w = dynamic_cast<TWinControl*>(FindComponent(this, RowName(prefix, k)))) order.append(w);
  };
  // The first three text editors come before the field boxes, so zd1 gets position 3 and Edit4
  // position 11; from row 5 on, each row's three controls are consecutive.
  add("Edit", 1);
  add("Edit", 2);
  add("Edit", 3);
  for (int k = 1; k <= 4; ++k) {
    add("zd", k);
    add("tj", k);
  }
  add("Edit", 4);
  for (int k = 5; k <= kMaxRows; ++k) {
    add("zd", k);
    add("tj", k);
    add("Edit", k);
  }
  for (int k = 1; k <= kMaxRows; ++k) add("cEdit", k);
  for (int k = 1; k <= kMaxRows; ++k) add("dEdit", k);
  order.append(ToolButton1);
  for (int i = 0; i < order.size(); ++i) order[i]->SetTabOrder(i);

  // Takes the place of the base class's bindings; both handlers call their base version first, so
  // its work still runs.
  OnCreate = {this, &TSelectForm::FormCreate};
  OnShow = {this, &TSelectForm::FormShow};
  // Has to come last: FormCreate hides the head strip and sets the starting height, which needs
  // the finished layout and the binding above.
  DoCreate();
}

TSelectForm::~TSelectForm() = default;

TqvComboBoxValue* TSelectForm::FieldBox(int k) const {
  return FindComponentAs<TqvComboBoxValue>(this, RowName("zd", k));
}
TqvComboBoxValue* TSelectForm::ConditionBox(int k) const {
  return FindComponentAs<TqvComboBoxValue>(this, RowName("tj", k));
}
TEdit* TSelectForm::TextEditor(int k) const { return FindComponentAs<TEdit>(this, RowName("Edit", k)); }
TCurrencyEdit* TSelectForm::NumberEditor(int k) const {
  return FindComponentAs<TCurrencyEdit>(this, RowName("cEdit", k));
}
TqvkDateTimePicker* TSelectForm::DateEditor(int k) const {
  return FindComponentAs<TqvkDateTimePicker>(this, RowName("dEdit", k));
}

int TSelectForm::SelectedField(int k) const {
  TqvComboBoxValue* zd = FieldBox(k);
  if (!zd) return -1;
  int i = zd->ItemIndex();
  const QString text = zd->Text();
  // The item index counts only while its caption equals the box's text. After typing, the text is
  // looked up instead, and -1 results if no item matches.
  if (i < 0 || i >= zd->Items()->Count() || zd->Items()->Strings(i) != text) i = zd->Items()->IndexOf(text);
  return i;
}

// Replaces the design height with 150 for a single row; later additions count from there, so two
// clicks on the add button give 210.
void TSelectForm::FormCreate(QObject* Sender) {
  TBaseDialogForm::FormCreate(Sender);
  PanelHead->Hide();
  FRowCount = 1;
  SetHeight(150);
}

void TSelectForm::FormShow(QObject* Sender) {
  TBaseDialogForm::FormShow(Sender);
  RestoreLastSelect();
}

void TSelectForm::zd1Change(QObject*) { SetupConditionRow(QStringLiteral("1")); }
void TSelectForm::zd2Change(QObject*) { SetupConditionRow(QStringLiteral("2")); }
void TSelectForm::zd3Change(QObject*) { SetupConditionRow(QStringLiteral("3")); }
void TSelectForm::zd4Change(QObject*) { SetupConditionRow(QStringLiteral("4")); }
void TSelectForm::zd5Change(QObject*) { SetupConditionRow(QStringLiteral("5")); }
void TSelectForm::zd6Change(QObject*) { SetupConditionRow(QStringLiteral("6")); }
void TSelectForm::zd7Change(QObject*) { SetupConditionRow(QStringLiteral("7")); }
void TSelectForm::zd8Change(QObject*) { SetupConditionRow(QStringLiteral("8")); }
void TSelectForm::zd9Change(QObject*) { SetupConditionRow(QStringLiteral("9")); }
void TSelectForm::zd10Change(QObject*) { SetupConditionRow(QStringLiteral("10")); }

// Needs a row from 1 to 10, as the lookups are not checked here. The text editor is shown for now;
// SetupConditionRow swaps it if the field's type needs another.
void TSelectForm::ShowRow(int k) {
  FieldBox(k)->Show();
  ConditionBox(k)->Show();
  TextEditor(k)->Show();
}

// Rebuilds row k's conditions for its field's type and shows the fitting value editor. A field
// box holding typed text (no item selected) has no type: the row is left as it is.
void TSelectForm::SetupConditionRow(const QString& ARow) {
  const int k = ARow.toInt();
  TqvComboBoxValue* zd = FieldBox(k);
  TqvComboBoxValue* tj = ConditionBox(k);
  TEdit* edit = TextEditor(k);
  TCurrencyEdit* cedit = NumberEditor(k);
  TqvkDateTimePicker* dedit = DateEditor(k);
  // Text that is not a number converts to 0, for which no controls exist, so such a call ends here
  // without effect.
  if (!zd || !tj || !edit || !cedit || !dedit) return;
  const int index = SelectedField(k);
  // Also covers a type list shorter than the list of fields: the row keeps its present conditions
  // and editor.
  if (index < 0 || index >= FFieldTypes.size()) return;
  const QString type = FFieldTypes[index];

  tj->Clear();
  // The blank entry with code 99 takes index 0, so selecting index 1 below makes "equal" the
  // default for every type.
  tj->AddItemValue(QString(), QStringLiteral("99"));
  if (type == QLatin1String("string")) {
    AddConditions(tj, std::begin(kTextConditions), std::end(kTextConditions));
    tj->SetItemIndex(1);
    edit->Show();
    cedit->Hide();
    dedit->Hide();
    return;
  }
  AddConditions(tj, std::begin(kOrderConditions), std::end(kOrderConditions));
  tj->SetItemIndex(1);
  edit->Hide();
  if (type == QLatin1String("number")) {
    cedit->Show();
    dedit->Hide();
  } else {
    // Any type other than "string" and "number" lands here; only "time" switches the editor to a
    // time of day, the rest are treated as dates.
    cedit->Hide();
    dedit->SetKind(type == QLatin1String("time") ? dtkTime : dtkDate);
    dedit->Show();
    dedit->SetDateTime(BusinessDate());
    dedit->SetShowCheckbox(true);
    dedit->SetChecked(true);
  }
}

// The dialog grows by one row and stays centred on the same point.
void TSelectForm::ToolButton1Click(QObject* Sender) {
  Q_UNUSED(Sender);
  if (FRowCount >= kMaxRows) return;
  ++FRowCount;
  const int k = FRowCount;
  ShowRow(k);
  SetupConditionRow(QString::number(k));
  // Growing by 30 and moving up by 15 keeps the middle in place: top 300 with height 150 becomes
  // top 285 with height 180, both centred on 375.
  SetHeight(Height() + 30);
  SetTop(Top() - 15);
  if (FRowCount == kMaxRows) ToolButton1->SetEnabled(false);
}

// The saved rows whose field is still offered, renumbered without gaps, at most ten. Each restored
// row makes the dialog 30 higher, the first one included.
void TSelectForm::RestoreLastSelect() {
  if (!SettingsFileExists()) return;
  TqvIniFile ini(IniFilename());
  const int count = ini.ReadInteger(kSection, "iCount", 0);
  if (count == 0) return;

  TStringList offeredList;
  // Row 1's box stands for all rows, so the caller must offer the same fields in every box.
  for (const QString& v : FieldBox(1)->Values()) offeredList.Add(v.toStdString());
  // The commas at both ends make the search match whole names: with A10 offered and A1 not, ",A1,"
  // is not found in ",A10,".
  const std::string offered = "," + offeredList.CommaText() + ",";
  int r = 1;
  for (int k = 1; k <= count; ++k) {
    const std::string name = ini.ReadString(kSection, Key("FieldName", k), "");
    // Skipping does not advance r, so if saved row 2 is no longer offered, saved row 3 is restored
    // into row 2.
    if (name.empty() || offered.find("," + name + ",") == std::string::npos) continue;
    if (r > kMaxRows) break;
    FRowCount = r++;
    const int row = FRowCount;
    ShowRow(row);
    FieldBox(row)->SetCurrentValue(QString::fromStdString(name));
    // Must run between setting the field and setting the condition: it rebuilds the condition
    // list, which would discard a condition set earlier, and picks the editor that receives the
    // value below.
    SetupConditionRow(QString::number(row));
    ConditionBox(row)->SetCurrentValue(QString::fromStdString(ini.ReadString(kSection, Key("FieldTJ", k), "0")));

    const std::string value = ini.ReadString(kSection, Key("FieldValue", k), "");
    if (TextEditor(row)->Visible()) {
      TextEditor(row)->SetText(QString::fromStdString(value));
    } else if (NumberEditor(row)->Visible()) {
      double number = 0;
      // Text that cannot be read as a number restores as 0.
      if (!TextToFloat(value, number)) number = 0;
      NumberEditor(row)->SetValue(number);
    } else if (DateEditor(row)->Visible()) {
      try {
        DateEditor(row)->SetDateTime(qvStrToDateTime(value, BusinessDate()));
      } catch (const std::exception&) {
        // the editor keeps the business date
      }
    }
    SetHeight(Height() + 30);
    SetTop(Top() - 15);
  }
  if (FRowCount == kMaxRows) ToolButton1->SetEnabled(false);
}

// Saves the rows in use; nothing without the settings file.
void TSelectForm::BBtnOKClick(QObject* Sender) {
  Q_UNUSED(Sender);
  if (!SettingsFileExists()) return;
  TqvIniFile ini(IniFilename());
  // Written with the rows so that keys left from a longer earlier selection are ignored: after
  // saving 2 rows over 5, restoring stops at row 2.
  ini.WriteInteger(kSection, "iCount", FRowCount);
  for (int k = 1; k <= FRowCount; ++k) {
    ini.WriteString(kSection, Key("FieldName", k), FieldBox(k)->CurrentValue().toStdString());
    ini.WriteString(kSection, Key("FieldTJ", k), ConditionBox(k)->CurrentValue().toStdString());
    // Tests the editors in the same order as restoring does, so the value is read back into the
    // kind of editor it came from while the field keeps its type.
    if (TextEditor(k)->Visible()) ini.WriteString(kSection, Key("FieldValue", k), TextEditor(k)->Text().toStdString());
    else if (NumberEditor(k)->Visible())
      ini.WriteString(kSection, Key("FieldValue", k), FloatToText(NumberEditor(k)->Value()));
    else if (DateEditor(k)->Visible())
      ini.WriteString(kSection, Key("FieldValue", k), qvDateToStr(DateEditor(k)->DateTime()));
  }
}
