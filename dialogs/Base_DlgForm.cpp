#include "dialogs/Base_DlgForm.h"

#include <algorithm>

#include <QAbstractButton>
#include <QMetaObject>
#include <QWidget>

#include "controls/qvComboBoxValueEn.h"
#include "pubutils/qvPubUtils.h"
#include "platform/ui/Bevel.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Frame.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/Image.h"
#include "platform/ui/Images.h"
#include "platform/ui/Label.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Message.h"
#include "platform/ui/Panel.h"
#include "platform/ui/SpeedButton.h"
#include "services/core/ADOData.h"
#include "services/core/Utils.h"
#include "services/core/XmlOperator.h"
#include "services/ui/MsgBox.h"
#include "services/ui/qvComboBoxValue.h"
#include "services/ui/qvComboBook.h"
#include "services/ui/qvkDateTimePicker.h"

namespace {

bool HasPublished(const QObject* o, const char* name) { return o->metaObject()->indexOfProperty(name) >= 0; }

// A value's text as the controls receive it: Null (and Empty) give the empty text.
QString ValueText(const Variant& v) { return QString::fromStdString(v.ToString()); }

// The number a currency edit shows for a field value: numbers and decimals as they are, anything
// else (Null, texts, dates, Booleans) as 0.
double CurrencyNumber(const Variant& v) { return v.IsNumeric() ? v.ToDouble() : 0.0; }

// One row of the recognition order: a control takes the first row whose class it belongs to.
struct ControlClassRow {
  bool (*Is)(QObject* c);
  bool (*Empty)(QObject* c);  // nullptr: never counts as empty
  void (*Fill)(TBaseDialogForm* form, QObject* c, const Variant& v);
};

template <class T>
bool IsA(QObject* c) {
  return dynamic_cast<T*>(c) != nullptr;
}

void FillDatePicker(TBaseDialogForm* form, QObject* c, const Variant& v) {
  auto* p = dynamic_cast<TDateTimePicker*>(c);
  if (!v.IsNull()) p->SetDateTime(v.ToDate());
  if (p->ShowCheckbox()) p->SetChecked(!v.IsNull());
  // A format of one quote mark shows nothing; the empty format is the default date display.
  p->SetFormat(v.IsNull() ? QStringLiteral("'") : QString());
  if (!p->OnChange) p->OnChange = {form, &TBaseDialogForm::DatePickerChange};
}

const ControlClassRow kControlClasses[] = {
    {IsA<TqvComboBoxValue>,
     [](QObject* c) { return dynamic_cast<TqvComboBoxValue*>(c)->CurrentValue().isEmpty(); },
     [](TBaseDialogForm*, QObject* c, const Variant& v) { dynamic_cast<TqvComboBoxValue*>(c)->SetCurrentValue(ValueText(v)); }},
    {IsA<TqvCustomComboBox>,
     [](QObject* c) { return dynamic_cast<TqvCustomComboBox*>(c)->ComboValue().isEmpty(); },
     [](TBaseDialogForm*, QObject* c, const Variant& v) { dynamic_cast<TqvCustomComboBox*>(c)->SetComboValue(ValueText(v)); }},
    {IsA<TqvComboBoxValueEn>,
     [](QObject* c) { return dynamic_cast<TqvComboBoxValueEn*>(c)->GetValue().isEmpty(); },
     [](TBaseDialogForm*, QObject* c, const Variant& v) { dynamic_cast<TqvComboBoxValueEn*>(c)->SetValue(ValueText(v)); }},
    {IsA<TCurrencyEdit>,
     [](QObject* c) { return dynamic_cast<TCurrencyEdit*>(c)->Value() == 0; },
     [](TBaseDialogForm*, QObject* c, const Variant& v) { dynamic_cast<TCurrencyEdit*>(c)->SetValue(CurrencyNumber(v)); }},
    {IsA<TCustomEdit>,
     [](QObject* c) { return dynamic_cast<TCustomEdit*>(c)->Text().isEmpty(); },
     [](TBaseDialogForm*, QObject* c, const Variant& v) { dynamic_cast<TCustomEdit*>(c)->SetText(ValueText(v)); }},
    {IsA<TDateTimePicker>,
     [](QObject* c) {
       auto* p = dynamic_cast<TDateTimePicker*>(c);
       return p->ShowCheckbox() && !p->Checked();
     },
     FillDatePicker},
    {IsA<TqvkDateTimePicker>,
     [](QObject* c) { return dynamic_cast<TqvkDateTimePicker*>(c)->DateValue().IsNull(); },
     [](TBaseDialogForm*, QObject* c, const Variant& v) { dynamic_cast<TqvkDateTimePicker*>(c)->SetDateValue(v); }},
    {IsA<TqvkMonthCalendar>, nullptr,
     [](TBaseDialogForm*, QObject* c, const Variant& v) { dynamic_cast<TqvkMonthCalendar*>(c)->SetDateValue(v); }},
};

const ControlClassRow* ClassRowOf(QObject* c) {
  for (const ControlClassRow& row : kControlClasses)
    if (row.Is(c)) return &row;
  return nullptr;
}

bool IsWindowedControl(QObject* o) {
  TControl* c = AsControl(o);
  return c && c->IsWindowed();
}

// The caption of the nearest label to the left of `c` on its line, or the empty text with found
// false. Of labels with the same Left the first in the parent's order wins.
QString LabelOnLine(TControl* c, bool& found) {
  found = false;
  QString caption;
  int bestLeft = 0;
  QWidget* parent = c->Parent();
  if (!parent) return caption;
  for (QObject* o : parent->children()) {
    auto* l = dynamic_cast<TLabel*>(o);
    if (!l || l == dynamic_cast<QObject*>(c)) continue;
    if (l->Left() < c->Left() && l->Top() + l->Height() >= c->Top() && l->Top() < c->Top() + c->Height()) {
      if (!found || l->Left() > bestLeft) {
        found = true;
        bestLeft = l->Left();
        caption = l->Caption();
      }
    }
  }
  return caption;
}

}  // namespace

TBaseDialogForm::TBaseDialogForm(QObject* AOwner) : TForm(AOwner) {
  setObjectName(QStringLiteral("BaseDialogForm"));
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetClientWidth(429);
  SetClientHeight(322);
  SetColor(clBtnFace);
  SetFont(VclFont(QStringLiteral("宋体"), -12));
  SetCaption(QStringLiteral("BaseDialogForm"));

  Bevel1 = new TBevel(this);
  Bevel1->SetName(QStringLiteral("Bevel1"));
  Bevel1->SetBounds(0, 25, 429, 1);
  Bevel1->SetAlign(alTop);
  Bevel1->Hide();

  Bevel2 = new TBevel(this);
  Bevel2->SetName(QStringLiteral("Bevel2"));
  Bevel2->SetBounds(0, 280, 429, 1);
  Bevel2->SetAlign(alBottom);
  Bevel2->Hide();

  PanelFoot = new TPanel(this);
  PanelFoot->SetName(QStringLiteral("PanelFoot"));
  PanelFoot->SetBevelOuter(bvNone);
  PanelFoot->SetBounds(0, 281, 429, 41);
  PanelFoot->SetAlign(alBottom);
  PanelFoot->SetTabOrder(0);

  BBtnOK = new TBitBtn(PanelFoot);
  BBtnOK->SetName(QStringLiteral("BBtnOK"));
  BBtnOK->SetCaption(QStringLiteral("确定"));
  BBtnOK->SetBounds(222, 8, 85, 25);
  BBtnOK->SetAnchors(akTop | akRight);
  BBtnOK->SetGlyph(ToolImage(tiOk));
  BBtnOK->SetTabOrder(0);
  BBtnOK->SetDefault(true);  // Enter anywhere but in a multi-line field

  BBtnCancel = new TBitBtn(PanelFoot);
  BBtnCancel->SetName(QStringLiteral("BBtnCancel"));
  BBtnCancel->SetCaption(QStringLiteral("取消"));
  BBtnCancel->SetBounds(326, 8, 85, 25);
  BBtnCancel->SetAnchors(akTop | akRight);
  BBtnCancel->SetCancel(true);
  BBtnCancel->SetModalResult(mrCancel);
  BBtnCancel->SetGlyph(ToolImage(tiClose));
  BBtnCancel->SetTabOrder(1);

  PanelHead = new TPanel(this);
  PanelHead->SetName(QStringLiteral("PanelHead"));
  PanelHead->SetBevelOuter(bvNone);
  PanelHead->SetBounds(0, 0, 429, 25);
  PanelHead->SetAlign(alTop);
  PanelHead->SetTabOrder(1);

  imgbg = new TImage(PanelHead);
  imgbg->SetName(QStringLiteral("imgbg"));
  imgbg->SetBounds(0, 0, 105, 105);

  ImageTool = new TImage(PanelHead);
  ImageTool->SetName(QStringLiteral("ImageTool"));
  ImageTool->SetBounds(0, 0, 32, 40);
  ImageTool->Hide();

  LabelTitle = new TLabel(PanelHead);
  LabelTitle->SetName(QStringLiteral("LabelTitle"));
  QFont bold = LabelTitle->Font();
  bold.setBold(true);
  LabelTitle->SetFont(bold);
  LabelTitle->SetTransparent(true);
  LabelTitle->SetCaption(QStringLiteral("LabelTitle"));
  LabelTitle->Hide();

  LabelDesc = new TLabel(PanelHead);
  LabelDesc->SetName(QStringLiteral("LabelDesc"));
  LabelDesc->SetTransparent(true);
  LabelDesc->SetCaption(QStringLiteral("LabelDesc"));
  LabelDesc->SetBounds(56, 6, LabelDesc->Width(), LabelDesc->Height());

  lblSubTitleBottomLine = new TLabel(PanelHead);
  lblSubTitleBottomLine->SetName(QStringLiteral("lblSubTitleBottomLine"));
  lblSubTitleBottomLine->SetAutoSize(false);
  lblSubTitleBottomLine->SetCaption(QString());
  lblSubTitleBottomLine->SetBounds(0, 24, 429, 1);
  lblSubTitleBottomLine->SetAlign(alBottom);
  lblSubTitleBottomLine->SetColor(clMedGray);

  OnCreate = {this, &TBaseDialogForm::FormCreate};
  OnShow = {this, &TBaseDialogForm::FormShow};
}

TBaseDialogForm::~TBaseDialogForm() = default;

// Tool picture, tab order by position, then the host's skin (nothing when the skin library is
// missing).
void TBaseDialogForm::FormCreate(QObject* Sender) {
  Q_UNUSED(Sender);
  if (!ImageTool->HasPicture()) {
    ImageTool->SetBounds(10, 3, 32, 40);
    ImageTool->SetPicture(MapToolsBitmap());
    ImageTool->SetStretch(true);
    ImageTool->SetTransparent(true);
  }
  ArrangeTabOrder();
  SkinDialog(this, 0);
}

// A subclass that wants a bevel shows it again after this.
void TBaseDialogForm::FormShow(QObject* Sender) {
  Q_UNUSED(Sender);
  LabelTitle->Hide();
  ImageTool->Hide();
  Bevel1->Hide();
  Bevel2->Hide();
  // Repaint the frame so that a skinned border is drawn; position, size and stacking stay.
  update();
  ArrangeReadingOrder(this);
  FocusFirstField();
}

// Inside panels and group boxes too, Tab follows the reading order: top to bottom, then left to
// right (the form's own children are ArrangeTabOrder's).
void TBaseDialogForm::ArrangeReadingOrder(QWidget* AParent) {
  for (QObject* o : AParent->children()) {
    if (!IsWindowedControl(o)) continue;
    auto* w = static_cast<QWidget*>(o);
    if (w->isWindow()) continue;
    QList<TWinControl*> list = TWinControl::TabList(w);
    if (list.size() > 1) {
      std::stable_sort(list.begin(), list.end(), [](TWinControl* a, TWinControl* b) {
        return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
      });
      for (int i = 0; i < list.size(); ++i) list[i]->SetTabOrder(i);
    }
    ArrangeReadingOrder(w);
  }
}

// The first control in tab order that takes input (not read-only, not in the strips); else the
// foot's first usable button.
void TBaseDialogForm::FocusFirstField() {
  auto inStrip = [this](QWidget* w) { return PanelHead->isAncestorOf(w) || PanelFoot->isAncestorOf(w); };
  auto readOnly = [this](QWidget* w) {
    for (QWidget* p = w; p && p != this; p = p->parentWidget())
      if (HasPublished(p, "ReadOnly") && p->property("ReadOnly").toBool()) return true;
    return false;
  };
  QWidget* first = nullptr;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (w->window() != this || w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    // A frame passes the focus on to its controls; a button is no input.
    if (dynamic_cast<TFrame*>(w) || qobject_cast<QAbstractButton*>(w)) continue;
    if (!w->isVisibleTo(this) || !w->isEnabled() || inStrip(w) || readOnly(w)) continue;
    first = w;
    break;
  }
  if (!first)
    for (QWidget* b : {static_cast<QWidget*>(BBtnOK), static_cast<QWidget*>(BBtnCancel)})
      if (b->isVisibleTo(this) && b->isEnabled()) {
        first = b;
        break;
      }
  if (first) SetActiveControl(first);
}

// Offered to subclasses, attached by none of this module's dialogs: Enter moves to the next
// control (except in a memo that takes line breaks), and plain edits refuse the characters that
// the dialogs' parameter texts would otherwise carry as markup.
void TBaseDialogForm::FormKeyPress(QObject* Sender, QChar& Key) {
  Q_UNUSED(Sender);
  QWidget* active = ActiveControl();
  if (Key == QChar(13)) {
    if (FormStyle() == fsNormal && BorderStyle() == bsDialog) {
      auto* memo = dynamic_cast<TMemo*>(active);
      if (!(memo && memo->WantReturns())) {
        Key = QChar(0);
        Perform(WM_NEXTDLGCTL, 0, 0);
      }
    }
    return;
  }
  static const QString kSwallowed = QStringLiteral("\"&'<>");
  if (kSwallowed.contains(Key) && dynamic_cast<TEdit*>(active)) Key = QChar(0);
}

// The form's direct windowed children get tab orders top to bottom, then left to right; controls
// inside panels and group boxes keep theirs.
void TBaseDialogForm::ArrangeTabOrder() {
  QList<QObject*> list;
  for (QObject* o : children())
    if (IsWindowedControl(o)) list.append(o);
  if (list.size() > 1)
    doListSort(list, [](QObject* a, QObject* b) {
      TControl* ca = AsControl(a);
      TControl* cb = AsControl(b);
      int d = ca->Top() - cb->Top();
      return d != 0 ? d : ca->Left() - cb->Left();
    });
  for (int i = 0; i < list.size(); ++i) dynamic_cast<TWinControl*>(AsControl(list[i]))->SetTabOrder(i);
}

// Leaving the read-only state always gives the window colour; the former colour is not kept.
void TBaseDialogForm::SetControlReadOnly(QObject* AControl, bool AReadOnly) {
  TControl* c = AsControl(AControl);
  if (!c) return;
  if (auto* w = dynamic_cast<TWinControl*>(c)) w->SetTabStop(!AReadOnly);
  if (HasPublished(AControl, "ReadOnly")) AControl->setProperty("ReadOnly", AReadOnly);
  if (!dynamic_cast<TCustomPanel*>(AControl) && HasPublished(AControl, "Color"))
    AControl->setProperty("Color", AReadOnly ? kReadOnlyColor : int(clWindow));
  if (dynamic_cast<TSpeedButton*>(AControl) || dynamic_cast<TButton*>(AControl)) c->SetEnabled(!AReadOnly);
}

void TBaseDialogForm::SetControlsReadOnly(const QList<QObject*>& AControls, bool AReadOnly) {
  for (QObject* o : AControls)
    if (AsControl(o)) SetControlReadOnly(o, AReadOnly);
}

// Everything but the head and foot strips' contents; group boxes keep their look while their
// contents become read-only.
void TBaseDialogForm::SetFormReadOnly() { SetChildrenReadOnly(this); }

void TBaseDialogForm::SetChildrenReadOnly(QWidget* AParent) {
  for (QObject* o : AParent->children()) {
    if (!IsWindowedControl(o)) continue;
    if (!dynamic_cast<TCustomGroupBox*>(o)) SetControlReadOnly(o, true);
    if (o != PanelHead && o != PanelFoot) SetChildrenReadOnly(static_cast<QWidget*>(o));
  }
}

// True when no control of the list (in play) is empty. The first empty one that can take the focus
// gets it, and the user is told its name: the nearest label on its line, else its hint.
bool TBaseDialogForm::CheckRequired(const QList<QObject*>& AControls) {
  for (QObject* o : AControls) {
    if (!IsWindowedControl(o)) continue;
    TControl* c = AsControl(o);
    bool outOfPlay;
    if (HasPublished(o, "ReadOnly"))
      outOfPlay = o->property("ReadOnly").toBool();
    else if (HasPublished(o, "Enabled"))
      outOfPlay = !o->property("Enabled").toBool();
    else
      outOfPlay = !c->CanFocus();
    if (outOfPlay) continue;
    const ControlClassRow* row = ClassRowOf(o);
    if (!row || !row->Empty || !row->Empty(o)) continue;
    if (!c->CanFocus()) continue;

    c->SetFocus();
    QString name = c->Hint();
    bool found = false;
    QString label = LabelOnLine(c, found);
    if (found) name = label;
    name = name.trimmed();
    name.remove(QChar(0xFF0A));  // the full-width asterisk that marks required fields
    qvMsgBox(QStringLiteral("请输入『") + name + QStringLiteral("』"), QStringLiteral("提示"), MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

// The i-th control shows the field named by the i-th name; extra entries of the longer list are
// ignored. A missing field is reported and its control filled as from a Null value.
void TBaseDialogForm::FillControls(const RecordsetPtr& ARecordset, const QList<QObject*>& AControls,
                                   const QStringList& AFields) {
  const int n = std::min<int>(AControls.size(), AFields.size());
  for (int i = 0; i < n; ++i) {
    QObject* o = AControls[i];
    if (!IsWindowedControl(o)) continue;
    Variant value = Variant::Null();
    int field = -1;
    try {
      Variant name = GetVarValue(Variant(AFields[i].toStdString()));
      field = ARecordset ? ARecordset->FieldIndex(name.ToString()) : -1;
    } catch (const std::exception&) {
      field = -1;
    }
    if (field < 0)
      qvMsgBox(QStringLiteral("未找到字段『") + AFields[i] + QStringLiteral("』"), QStringLiteral("错误"), MB_ICONSTOP);
    else
      value = TzxADOData::GetFieldValue(*ARecordset, field);
    if (const ControlClassRow* row = ClassRowOf(o)) row->Fill(this, o, value);
  }
}

// A picker filled from a Null field stays blank until the user ticks it.
void TBaseDialogForm::DatePickerChange(QObject* Sender) {
  if (auto* p = dynamic_cast<TDateTimePicker*>(Sender)) p->SetFormat(p->Checked() ? QString() : QStringLiteral("'"));
}
