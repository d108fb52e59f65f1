// The base dialog: layout handlers, tab order, read-only switching, required-field checks and
// filling controls from a recordset, over real controls on the offscreen platform.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QStringList>

#include "dialogs/Base_DlgForm.h"
#include "platform/data/Recordset.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bevel.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Component.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Edit.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Panel.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

// Makes the base dialog's members callable from the tests through using declarations. The
// constructor runs DoCreate itself, so a test gets a dialog whose creation step is already done.
class TTestDialog : public TBaseDialogForm {
 public:
  TTestDialog() : TBaseDialogForm(nullptr) { DoCreate(); }
  using TBaseDialogForm::ArrangeTabOrder;
  using TBaseDialogForm::CheckRequired;
  using TBaseDialogForm::FillControls;
  using TBaseDialogForm::SetControlReadOnly;
  using TBaseDialogForm::SetControlsReadOnly;
  using TBaseDialogForm::SetFormReadOnly;
};

// Auto-sizing is switched off before the bounds are set, so the label keeps exactly the given
// rectangle. The required-field cases depend on those edges: with the default size, a label at 10,
// 44 covers 10..58 across and 44..56 down.
TLabel* Label(QWidget* parent, const QString& caption, int left, int top, int width = 48, int height = 12) {
  auto* l = new TLabel(parent);
  l->SetAutoSize(false);
  l->SetCaption(caption);
  l->SetBounds(left, top, width, height);
  return l;
}

// Creates a control as a child of parent with fixed bounds. The name matters: the tab order test
// lists controls by it and CheckRequiredCases finds the focused control through it.
template <class T>
T* Place(QWidget* parent, const QString& name, int left, int top, int width = 100, int height = 20) {
  auto* c = new T(parent);
  c->SetName(name);
  c->SetBounds(left, top, width, height);
  return c;
}

class BaseDialogTest : public ::testing::Test {
 protected:
  // The hook goes in before the dialog is built, so a message box raised during construction is
  // logged and answered by the script instead of waiting for a user.
  void SetUp() override {
    boxes_.Install();
    dlg_ = std::make_unique<TTestDialog>();
  }
  // Takes down in reverse order: the dialog goes while the hook still answers its boxes, and the
  // hook goes before boxes_ is destroyed, because the installed lambda holds a pointer to it.
  void TearDown() override {
    dlg_.reset();
    boxes_.Remove();
  }
  // Pending events are processed so that the effects of showing and activating are in place when
  // the caller starts checking.
  void ShowDialog() {
    dlg_->show();
    dlg_->Activate();
    QApplication::processEvents();
  }
  MessageBoxScript boxes_;
  std::unique_ptr<TTestDialog> dlg_;
};

// ---- layout handlers ----

TEST_F(BaseDialogTest, CreateLoadsTheToolPictureAndShowHidesTitleToolAndBevels) {
  EXPECT_TRUE(dlg_->ImageTool->HasPicture());
  EXPECT_EQ(dlg_->ImageTool->BoundsRect(), QRect(10, 3, 32, 40));
  EXPECT_TRUE(dlg_->ImageTool->Stretch());
  EXPECT_TRUE(dlg_->ImageTool->Transparent());
  EXPECT_EQ(dlg_->BBtnCancel->ModalResult(), int(mrCancel));
  EXPECT_TRUE(dlg_->BBtnCancel->Cancel());
  EXPECT_EQ(dlg_->BBtnOK->ModalResult(), int(mrNone));
  EXPECT_EQ(dlg_->BBtnOK->Caption(), QStringLiteral("确定"));
  EXPECT_EQ(dlg_->BBtnCancel->Caption(), QStringLiteral("取消"));
  EXPECT_EQ(dlg_->ClientWidth(), 429);
  EXPECT_EQ(dlg_->ClientHeight(), 322);

  // All four are made visible first, so finding them hidden afterwards proves that showing the
  // form hid them.
  dlg_->Bevel1->Show();
  dlg_->Bevel2->Show();
  dlg_->LabelTitle->Show();
  dlg_->ImageTool->Show();
  ShowDialog();
  EXPECT_FALSE(dlg_->Bevel1->Visible());
  EXPECT_FALSE(dlg_->Bevel2->Visible());
  EXPECT_FALSE(dlg_->LabelTitle->Visible());
  EXPECT_FALSE(dlg_->ImageTool->Visible());
  EXPECT_TRUE(dlg_->LabelDesc->Visible());
}

TEST_F(BaseDialogTest, CreateKeepsAToolPictureThatIsAlreadyThere) {
  QPixmap p(8, 8);
  p.fill(Qt::red);
  auto* d = new TTestDialog;
  // The constructor has already run the creation step once. The picture and bounds are then
  // replaced by ones that differ from the default 10, 3, 32, 40, so a second FormCreate that
  // loaded its own picture would be noticed.
  d->ImageTool->SetPicture(p);
  d->ImageTool->SetBounds(1, 1, 8, 8);
  d->FormCreate(d);
  EXPECT_EQ(d->ImageTool->BoundsRect(), QRect(1, 1, 8, 8));
  EXPECT_EQ(d->ImageTool->Picture().width(), 8);
  delete d;
}

// The edits are created in an order that matches neither position nor result. Top decides first
// (50, 50, 100), and the two at 50 are ordered by Left, 10 before 200, which gives left, right,
// low.
TEST_F(BaseDialogTest, TabOrderOfDirectChildrenFollowsTopThenLeft) {
  auto* low = Place<TEdit>(dlg_.get(), "low", 10, 100);
  auto* right = Place<TEdit>(dlg_.get(), "right", 200, 50);
  auto* left = Place<TEdit>(dlg_.get(), "left", 10, 50);
  auto* inner = Place<TEdit>(dlg_->PanelFoot, "inner", 5, 0);
  // The order is set by hand and must still be 1 after the call, which shows that only the
  // dialog's direct children are rearranged.
  inner->SetTabOrder(1);
  dlg_->ArrangeTabOrder();
  QStringList names;
  for (TWinControl* w : TWinControl::TabList(dlg_.get())) names << w->Name();
  // The head strip is at the top and the foot strip at the bottom of the client area.
  EXPECT_EQ(names.join(","), "PanelHead,left,right,low,PanelFoot");
  EXPECT_EQ(inner->TabOrder(), 1);  // inside a panel: design order kept
  Q_UNUSED(low);
  Q_UNUSED(right);
  Q_UNUSED(left);
}

// ---- read-only switching ----

TEST_F(BaseDialogTest, ReadOnlyGivesGreyAndLeavingItGivesTheWindowColour) {
  auto* edit = Place<TEdit>(dlg_.get(), "e", 10, 40);
  // Red is neither the read-only colour nor the window colour. It shows that the earlier colour is
  // not remembered: the edit goes from red to kReadOnlyColor and then to clWindow, not back to
  // red.
  edit->SetColor(clRed);
  dlg_->SetControlReadOnly(edit, true);
  EXPECT_TRUE(edit->ReadOnly());
  EXPECT_FALSE(edit->TabStop());
  EXPECT_EQ(edit->Color(), kReadOnlyColor);
  dlg_->SetControlReadOnly(edit, false);
  EXPECT_FALSE(edit->ReadOnly());
  EXPECT_TRUE(edit->TabStop());
  EXPECT_EQ(edit->Color(), clWindow);

  auto* panel = Place<TPanel>(dlg_.get(), "p", 10, 80);
  panel->SetColor(clRed);
  dlg_->SetControlReadOnly(panel, true);
  EXPECT_EQ(panel->Color(), clRed);  // panels keep their colour
  EXPECT_FALSE(panel->TabStop());
}

TEST_F(BaseDialogTest, ControlsReadOnlyDisablesButtonsAndIgnoresNonControls) {
  auto* btn = Place<TBitBtn>(dlg_.get(), "b", 10, 40);
  auto* edit = Place<TEdit>(dlg_.get(), "e", 10, 70);
  QObject plain;
  // The plain object comes first in the list, so the later checks also show that an element which
  // is no control does not end the loop.
  dlg_->SetControlsReadOnly({&plain, btn, edit}, true);
  EXPECT_FALSE(btn->Enabled());
  EXPECT_TRUE(edit->ReadOnly());
  dlg_->SetControlsReadOnly({btn, edit}, false);
  EXPECT_TRUE(btn->Enabled());
  EXPECT_FALSE(edit->ReadOnly());
}

TEST_F(BaseDialogTest, FormReadOnlyLeavesTheStripsUsableAndGroupBoxesTheirLook) {
  auto* edit = Place<TEdit>(dlg_.get(), "e", 10, 40);
  auto* box = Place<TGroupBox>(dlg_.get(), "g", 10, 80, 200, 80);
  box->SetColor(clYellow);
  auto* inner = Place<TEdit>(box, "inner", 10, 20);
  auto* memo = Place<TMemo>(box, "memo", 10, 45);
  auto* label = Label(dlg_.get(), "甲", 0, 40);
  label->SetColor(clRed);
  auto* picker = Place<TDateTimePicker>(dlg_.get(), "d", 10, 170);
  // One call has to reach children at every depth used here: edit lies on the dialog itself, inner
  // and memo lie inside the group box. The strips lose their tab stop, while the buttons stay
  // enabled.
  dlg_->SetFormReadOnly();
  EXPECT_TRUE(edit->ReadOnly());
  EXPECT_EQ(edit->Color(), kReadOnlyColor);
  EXPECT_TRUE(inner->ReadOnly());
  EXPECT_TRUE(memo->ReadOnly());
  EXPECT_EQ(box->Color(), clYellow);
  EXPECT_EQ(label->Color(), clRed);  // not windowed: untouched
  EXPECT_EQ(picker->Color(), kReadOnlyColor);
  EXPECT_TRUE(dlg_->BBtnOK->Enabled());
  EXPECT_TRUE(dlg_->BBtnCancel->Enabled());
  EXPECT_FALSE(dlg_->PanelHead->TabStop());
  EXPECT_FALSE(dlg_->PanelFoot->TabStop());
  EXPECT_TRUE(dlg_->BBtnOK->TabStop());
}

// ---- CheckRequired ----

struct RequiredCase {
  const char* what;
  // Runs on a fresh dialog before it is shown and returns the controls in the order they are to be
  // checked. The controls are children of the dialog and go with it.
  std::function<QList<QObject*>(TTestDialog&)> build;
  bool result;
  QString message;  // the one message box, "" for none
  // An empty name skips the focus check, so such a case says nothing about where the focus ends
  // up.
  QString focused;  // name of the control that got the focus
};

// Makes one row per pair, 30 pixels apart from Top 40. The label starts 4 pixels below its edit's
// top, so the first covers 44..56 beside an edit covering 40..60, and the second 74..86 beside
// 70..90. Each label therefore overlaps only its own edit. An empty label text leaves the edit
// without a label.
QList<QObject*> Edits(TTestDialog& d, std::initializer_list<std::pair<const char*, const char*>> labelled) {
  QList<QObject*> list;
  int top = 40;
  for (auto [label, name] : labelled) {
    if (*label) Label(&d, QString::fromUtf8(label), 10, top + 4);
    list << Place<TEdit>(&d, name, 70, top);
    top += 30;
  }
  return list;
}

const RequiredCase kRequiredCases[] = {
    {"empty list", [](TTestDialog&) { return QList<QObject*>(); }, true, "", ""},
    {"labelled edit, asterisk stripped",
     [](TTestDialog& d) { return Edits(d, {{"＊负责人", "e1"}}); }, false, "请输入『负责人』", "e1"},
    {"inner blanks kept", [](TTestDialog& d) { return Edits(d, {{"＊账  套", "e1"}}); }, false, "请输入『账  套』",
     "e1"},
    {"ASCII asterisk stays", [](TTestDialog& d) { return Edits(d, {{" *名称 ", "e1"}}); }, false, "请输入『*名称』",
     "e1"},
    {"first empty one stops the check",
     [](TTestDialog& d) { return Edits(d, {{"甲", "e1"}, {"乙", "e2"}}); }, false, "请输入『甲』", "e1"},
    {"read-only edit passed over",
     [](TTestDialog& d) {
       QList<QObject*> l = Edits(d, {{"甲", "e1"}, {"乙", "e2"}});
       // e1 is still empty, so a message naming the second edit can only mean that the read-only
       // one was passed over.
       dynamic_cast<TEdit*>(l[0])->SetReadOnly(true);
       return l;
     },
     false, "请输入『乙』", "e2"},
    {"disabled picker without ReadOnly passed over",
     [](TTestDialog& d) {
       // An unticked check box alone would make this picker count as empty, as a later case shows,
       // so being disabled is what lets it pass. It covers 10..30 and stays clear of the rows made
       // by Edits, which start at 40.
       auto* p = Place<TDateTimePicker>(&d, "p", 70, 10);
       p->SetShowCheckbox(true);
       p->SetChecked(false);
       p->SetEnabled(false);
       QList<QObject*> l{p};
       l << Edits(d, {{"乙", "e2"}});
       return l;
     },
     false, "请输入『乙』", "e2"},
    {"hidden empty control passed over silently",
     [](TTestDialog& d) {
       // The hidden edit stays empty and the visible one is filled, so the check can succeed only
       // by passing over the hidden one.
       QList<QObject*> l = Edits(d, {{"甲", "e1"}, {"乙", "e2"}});
       dynamic_cast<TEdit*>(l[0])->Hide();
       dynamic_cast<TEdit*>(l[1])->SetText("x");
       return l;
     },
     true, "", ""},
    {"labels and other non-windowed elements skipped",
     [](TTestDialog& d) { return QList<QObject*>{Label(&d, "甲", 10, 10), new QObject(&d)}; }, true, "", ""},
    {"filled edit and memo pass",
     [](TTestDialog& d) {
       auto* e = Place<TEdit>(&d, "e", 70, 40);
       // A single blank counts as input: the text is not trimmed before it is tested for
       // emptiness.
       e->SetText(" ");
       auto* m = Place<TMemo>(&d, "m", 70, 80);
       m->SetText("x");
       return QList<QObject*>{e, m};
     },
     true, "", ""},
    {"empty memo",
     [](TTestDialog& d) {
       Label(&d, "备注", 10, 84);
       return QList<QObject*>{Place<TMemo>(&d, "m", 70, 80, 100, 40)};
     },
     false, "请输入『备注』", "m"},
    {"currency 0 is empty",
     [](TTestDialog& d) {
       Label(&d, "金额", 10, 44);
       return QList<QObject*>{Place<TCurrencyEdit>(&d, "c", 70, 40)};
     },
     false, "请输入『金额』", "c"},
    {"currency 0.01 is filled",
     [](TTestDialog& d) {
       auto* c = Place<TCurrencyEdit>(&d, "c", 70, 40);
       // A hundredth is enough, so the value is not rounded to a whole number before it is
       // compared with 0.
       c->SetValue(0.01);
       return QList<QObject*>{c};
     },
     true, "", ""},
    {"picker without check box never empty",
     [](TTestDialog& d) { return QList<QObject*>{Place<TDateTimePicker>(&d, "p", 70, 40)}; }, true, "", ""},
    {"picker with check box, not ticked",
     [](TTestDialog& d) {
       Label(&d, "日期", 10, 44);
       auto* p = Place<TDateTimePicker>(&d, "p", 70, 40);
       p->SetShowCheckbox(true);
       p->SetChecked(false);
       return QList<QObject*>{p};
     },
     false, "请输入『日期』", "p"},
    {"picker with check box, ticked",
     [](TTestDialog& d) {
       auto* p = Place<TDateTimePicker>(&d, "p", 70, 40);
       p->SetShowCheckbox(true);
       p->SetChecked(true);
       return QList<QObject*>{p};
     },
     true, "", ""},
    {"label whose bottom is at the control's top names it",
     [](TTestDialog& d) {
       // The label covers 20..40 and the edit starts at 40, so touching at this edge counts as
       // being beside it. The hint is there to tell the outcomes apart: a rejected label would put
       // the hint in the message.
       Label(&d, "上", 10, 20, 48, 20);  // bottom 40
       auto* e = Place<TEdit>(&d, "e", 70, 40);
       e->SetHint("提示");
       return QList<QObject*>{e};
     },
     false, "请输入『上』", "e"},
    {"label whose top is at the control's bottom does not",
     [](TTestDialog& d) {
       // The opposite edge is exclusive: a label starting at 60 is no longer beside an edit ending
       // at 60, and the message falls back to the hint.
       Label(&d, "下", 10, 60);  // control spans 40..60
       auto* e = Place<TEdit>(&d, "e", 70, 40);
       e->SetHint("提示");
       return QList<QObject*>{e};
     },
     false, "请输入『提示』", "e"},
    {"label right of the control does not",
     [](TTestDialog& d) {
       // Label and edit share Left 70, so a label has to start further left than the control to
       // name it. Without a hint to fall back on, the name in the message is empty.
       Label(&d, "右", 70, 44);
       return QList<QObject*>{Place<TEdit>(&d, "e", 70, 40)};
     },
     false, "请输入『』", "e"},
    {"nearer of two labels names it",
     [](TTestDialog& d) {
       // The largest Left below the control's 70 wins, so 30 beats 0 although the label at 0 was
       // created first.
       Label(&d, "远", 0, 44, 20);
       Label(&d, "近", 30, 44, 20);
       Label(&d, "同", 30, 44, 20);  // same Left: the first in order stays
       return QList<QObject*>{Place<TEdit>(&d, "e", 70, 40)};
     },
     false, "请输入『近』", "e"},
    {"label of another parent does not",
     [](TTestDialog& d) {
       // On the dialog the edit appears at 70, 40 (panel offset 0, 30 plus 70, 10), so the label
       // at 10, 44 looks like part of its row. Their parents differ, so the hint is used instead,
       // with its outer blanks trimmed.
       auto* panel = Place<TPanel>(&d, "panel", 0, 30, 300, 60);
       Label(&d, "外", 10, 44);
       auto* e = Place<TEdit>(panel, "e", 70, 10);
       e->SetHint("  内部 ");
       return QList<QObject*>{e};
     },
     false, "请输入『内部』", "e"},
    {"neither label nor hint",
     [](TTestDialog& d) { return QList<QObject*>{Place<TEdit>(&d, "e", 70, 40)}; }, false, "请输入『』", "e"},
};

TEST_F(BaseDialogTest, CheckRequiredCases) {
  for (const RequiredCase& c : kRequiredCases) {
    SCOPED_TRACE(c.what);
    // The log is shared by all cases of the loop, so it is emptied to keep one case's message out
    // of the next comparison.
    boxes_.log.clear();
    // Each case needs its own dialog because the builders reuse names such as e1 and p, and the
    // lookup by name below must find this case's control.
    auto d = std::make_unique<TTestDialog>();
    QList<QObject*> list = c.build(*d);
    d->show();
    d->Activate();
    QApplication::processEvents();
    EXPECT_EQ(d->CheckRequired(list), c.result);
    QStringList expected;
    if (!c.message.isEmpty()) expected << "提示|48|" + c.message;
    EXPECT_EQ(boxes_.log.join("\n"), expected.join("\n"));
    if (!c.focused.isEmpty()) {
      TControl* f = AsControl(FindComponent(d.get(), c.focused));
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(f->Focused());
    }
  }
}

// ---- FillControls ----

RecordsetPtr OneRow() {
  // The field count, the definitions below and the values passed to AddRow must agree in number
  // and order. The loop indexes defs up to fields.size(), so a larger count without a matching
  // definition would read past the array.
  std::vector<RsField> fields(8);
  const std::pair<const char*, TFieldType> defs[] = {{"name", ftWideString}, {"num", ftInteger},
                                                     {"amount", ftFloat},    {"dec", ftBCD},
                                                     {"day", ftDateTime},    {"nothing", ftWideString},
                                                     {"user", ftWideString}, {"flag", ftBoolean}};
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].name = defs[i].first;
    fields[i].type = defs[i].second;
  }
  RecordsetPtr rs = Recordset::Create(fields);
  rs->AddRow({Variant("abc"), Variant(42), Variant(12.5), Variant::FromDecimal("7.25"),
              Variant::FromDate(EncodeDate(2024, 3, 5)), Variant::Null(), Variant("u2"), Variant(true)});
  // Puts the cursor on the row, so that the tests can fill from it straight away.
  rs->MoveFirst();
  return rs;
}

// Differs from the row's 2024-03-05, so the read-back date tells whether a fill replaced the date
// or, as with Null, kept it.
const double kPreset = EncodeDate(2000, 1, 1);

// Creates the control for one fill case, using the kind as its name. Kinds not known here go to
// MakeServiceControl, whose nullptr for an unknown kind is passed on for the caller to assert on.
QObject* MakeControl(TTestDialog& d, const QString& kind) {
  if (kind == "edit") return Place<TEdit>(&d, kind, 70, 40);
  if (kind == "memo") return Place<TMemo>(&d, kind, 70, 40);
  if (kind == "currency") {
    auto* c = Place<TCurrencyEdit>(&d, kind, 70, 40);
    // No case expects 99, so a fill that left the value alone would fail even where the expected
    // result is 0.
    c->SetValue(99);
    return c;
  }
  if (kind == "picker" || kind == "checkpicker") {
    auto* p = Place<TDateTimePicker>(&d, kind, 70, 40);
    p->SetDateTime(kPreset);
    if (kind == "checkpicker") {
      p->SetShowCheckbox(true);
      // Starts ticked, so the Null case has to untick it actively.
      p->SetChecked(true);
    }
    return p;
  }
  return MakeServiceControl(&d, kind);
}

// Turns a control's state into the text used in the case table. A currency edit gives its numeric
// value, and a picker adds its format and, with a check box, its tick: a ticked picker filled from
// the day field reads "ticked 2024-03-05 format=".
QString Readback(QObject* o) {
  if (auto* c = dynamic_cast<TCurrencyEdit*>(o)) return QString::number(c->Value());
  if (auto* e = dynamic_cast<TCustomEdit*>(o)) return e->Text();
  if (auto* p = dynamic_cast<TDateTimePicker*>(o)) {
    QString s = QString::fromStdString(DateTimeToText(p->DateTime())) + " format=" + p->Format();
    if (p->ShowCheckbox()) s = (p->Checked() ? "ticked " : "unticked ") + s;
    return s;
  }
  return ReadServiceControl(o);
}

struct FillCase {
  const char* control;
  const char* field;
  const char* shown;
};

const FillCase kFillCases[] = {
    // edits take the value's text; Null gives the empty text
    {"edit", "name", "abc"},
    {"edit", "num", "42"},
    {"edit", "dec", "7.25"},
    {"edit", "day", "2024-03-05"},
    {"edit", "nothing", ""},
    {"memo", "name", "abc"},
    // currency edits: numbers and decimals, anything else 0
    {"currency", "amount", "12.5"},
    {"currency", "num", "42"},
    {"currency", "dec", "7.25"},
    {"currency", "name", "0"},
    {"currency", "day", "0"},
    {"currency", "flag", "0"},
    {"currency", "nothing", "0"},
    // date-time pickers: a Null keeps the date and shows nothing; a check box follows Null
    {"picker", "day", "2024-03-05 format="},
    {"picker", "nothing", "2000-01-01 format='"},
    {"checkpicker", "day", "ticked 2024-03-05 format="},
    {"checkpicker", "nothing", "unticked 2000-01-01 format='"},
    // the shared library's controls
    {"valuecombo", "user", "u2"},
    {"valuecombo", "nothing", ""},
    {"book", "num", "42"},
    {"book", "nothing", ""},
    {"qvpicker", "day", "2024-03-05"},
    {"qvpicker", "nothing", "Null"},
};

TEST_F(BaseDialogTest, FillControlsCases) {
  RecordsetPtr rs = OneRow();
  for (const FillCase& c : kFillCases) {
    SCOPED_TRACE(std::string(c.control) + " <- " + c.field);
    TTestDialog d;
    QObject* control = MakeControl(d, c.control);
    // A mistyped kind in the table ends the test here instead of passing a null control to
    // FillControls.
    ASSERT_NE(control, nullptr);
    d.FillControls(rs, {control}, {QString::fromLatin1(c.field)});
    EXPECT_EQ(Readback(control), QString::fromUtf8(c.shown));
  }
  // A field that is not found raises a message box, so an empty log also confirms that every field
  // name in the table exists in the row.
  EXPECT_TRUE(boxes_.log.isEmpty());
}

TEST_F(BaseDialogTest, FillControlsReportsAMissingFieldAndFillsTheRest) {
  RecordsetPtr rs = OneRow();
  auto* a = Place<TEdit>(dlg_.get(), "a", 70, 40);
  a->SetText("old");
  auto* b = Place<TEdit>(dlg_.get(), "b", 70, 70);
  auto* label = Label(dlg_.get(), "keep", 10, 10);
  auto* c = Place<TEdit>(dlg_.get(), "c", 70, 100);
  auto* extra = Place<TEdit>(dlg_.get(), "extra", 70, 130);
  extra->SetText("untouched");
  // Controls and names are paired by position: a with zz, b with name, label with num, c with NUM.
  // The label is not filled but still uses up its name; otherwise c would be paired with num and
  // extra with NUM.
  dlg_->FillControls(rs, {a, b, label, c, extra}, {"zz", "name", "num", "NUM"});
  EXPECT_EQ(boxes_.log.join("\n"), "错误|16|未找到字段『zz』");
  EXPECT_EQ(a->Text(), "");  // as from a Null value
  EXPECT_EQ(b->Text(), "abc");
  EXPECT_EQ(label->Caption(), "keep");
  EXPECT_EQ(c->Text(), "42");  // field names compare without regard to case
  EXPECT_EQ(extra->Text(), "untouched");  // four names for five controls
}

TEST_F(BaseDialogTest, PickerFilledFromNullStaysBlankUntilTicked) {
  RecordsetPtr rs = OneRow();
  auto* p = Place<TDateTimePicker>(dlg_.get(), "p", 70, 40);
  p->SetShowCheckbox(true);
  dlg_->FillControls(rs, {p}, {"nothing"});
  ASSERT_TRUE(bool(p->OnChange));
  // Filling has attached the dialog's own handler, which is what lets the format follow the tick
  // later on.
  EXPECT_TRUE(p->OnChange.BoundTo(dlg_.get()));
  p->SetChecked(true);
  // The handler is called directly, so the result does not depend on whether SetChecked raises
  // OnChange. Ticking clears the format so the date shows again; unticking brings back the quote
  // that blanks it.
  dlg_->DatePickerChange(p);
  EXPECT_EQ(p->Format(), "");
  p->SetChecked(false);
  dlg_->DatePickerChange(p);
  EXPECT_EQ(p->Format(), "'");

  // A picker that has its own change handler keeps it.
  QObject owner;
  auto* q = Place<TDateTimePicker>(dlg_.get(), "q", 70, 80);
  // The handler is bound to another object before the fill, so the binding tells whether
  // FillControls replaced it.
  q->OnChange = TNotifyEvent(&owner, [](QObject*) {});
  dlg_->FillControls(rs, {q}, {"day"});
  EXPECT_TRUE(q->OnChange.BoundTo(&owner));
}

// ---- FormKeyPress ----

struct KeyPressCase {
  const char* what;
  const char* active;  // "edit", "memo", "memo-noreturns", "currency"
  QChar key;
  bool sizeable;
  // Swallowed means that the handler set the key to character 0.
  bool swallowed;
  bool movesFocus;
};

const KeyPressCase kKeyCases[] = {
    {"Enter in an edit moves on", "edit", QChar(13), false, true, true},
    {"Enter in a memo that takes line breaks", "memo", QChar(13), false, false, false},
    {"Enter in a memo without line breaks", "memo-noreturns", QChar(13), false, true, true},
    {"Enter in a sizeable form", "edit", QChar(13), true, false, false},
    {"< in an edit", "edit", QChar('<'), false, true, false},
    {"\" in an edit", "edit", QChar('"'), false, true, false},
    {"& in an edit", "edit", QChar('&'), false, true, false},
    {"' in an edit", "edit", QChar('\''), false, true, false},
    {"> in an edit", "edit", QChar('>'), false, true, false},
    {"< in a memo", "memo", QChar('<'), false, false, false},
    {"& in a currency edit", "currency", QChar('&'), false, false, false},
    {"a in an edit", "edit", QChar('a'), false, false, false},
};

// Calls the key handler directly for each case, with the active control and the edit below it as
// the place the focus may move to. A fresh dialog per case keeps border style, focus and control
// names from carrying over.
TEST_F(BaseDialogTest, FormKeyPressCases) {
  for (const KeyPressCase& c : kKeyCases) {
    SCOPED_TRACE(c.what);
    TTestDialog d;
    if (c.sizeable) d.SetBorderStyle(bsSizeable);
    QString kind = c.active;
    TWinControl* active;
    if (kind == "edit") active = Place<TEdit>(&d, "active", 70, 40);
    else if (kind == "currency") active = Place<TCurrencyEdit>(&d, "active", 70, 40);
    else {
      auto* m = Place<TMemo>(&d, "active", 70, 40);
      // Only the kind "memo" takes line breaks; "memo-noreturns" gets the same control with them
      // switched off.
      m->SetWantReturns(kind == "memo");
      active = m;
    }
    auto* next = Place<TEdit>(&d, "next", 70, 80);
    // The edit at Top 80 is ordered directly after the active control at Top 40, which makes it
    // the target when Enter moves on.
    d.ArrangeTabOrder();
    d.show();
    d.Activate();
    // Focus is set only after the form is shown and activated. The assertion below makes sure the
    // case really starts from the active control, since otherwise the focus result would mean
    // nothing.
    active->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(active->Focused());
    // The handler changes the key through its argument, so it gets a local copy and the constant
    // table stays as it is.
    QChar key = c.key;
    d.FormKeyPress(&d, key);
    EXPECT_EQ(key == QChar(0), c.swallowed);
    // Lets a focus change that is still queued take effect before the check.
    QApplication::processEvents();
    EXPECT_EQ(next->Focused(), c.movesFocus);
  }
}

}  // namespace
