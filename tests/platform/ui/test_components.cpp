// Owner model, names, alignment, anchors, colours, published properties, window messages.

#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bevel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Component.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"

// No call here sets an owner: it follows from the parent chain. The edit sits two panels deep and
// still reports the form, while a frame on that chain becomes the owner of what lies inside it.
// That is why the search from the form finds the frame but not its contents.
TEST(Components, FindComponentSearchesOwnedControlsInAnyPanelButNotInsideFrames) {
  TForm form;
  auto* panel = new TPanel(&form);
  panel->SetName("Panel1");
  auto* inner = new TPanel(panel);
  auto* edit = new TEdit(inner);
  edit->SetName("Edit1");
  auto* frame = new TFrame(&form);
  frame->SetName("Frame1");
  auto* inFrame = new TEdit(frame);
  inFrame->SetName("Edit2");

  EXPECT_EQ(FindComponent(&form, "edit1"), edit);  // names ignore case
  EXPECT_EQ(FindComponent(&form, "Frame1"), frame);
  EXPECT_EQ(FindComponent(&form, "Edit2"), nullptr);  // owned by the frame
  EXPECT_EQ(FindComponent(frame, "Edit2"), inFrame);
  EXPECT_EQ(edit->Owner(), &form);
  EXPECT_EQ(inFrame->Owner(), frame);
  EXPECT_EQ(ClassName(edit), "TEdit");
  EXPECT_TRUE(InheritsFrom(panel, "TCustomPanel"));
}

TEST(Components, ExplicitOwnerDiffersFromParentAndFreesWithIt) {
  QPointer<TEdit> edit;
  {
    TForm owner;
    // Locals die in reverse order, so host goes before owner. The edit is detached from host by
    // then, which leaves the destructor of owner as the only thing that can clear the QPointer.
    TForm host;
    edit = new TEdit(&host);
    edit->SetName("Docked");
    SetOwner(edit, &owner);
    EXPECT_EQ(edit->Owner(), &owner);
    EXPECT_EQ(FindComponent(&owner, "Docked"), edit.data());
    EXPECT_EQ(FindComponent(&host, "Docked"), nullptr);
    edit->setParent(nullptr);  // only the owner holds it now
  }
  EXPECT_TRUE(edit.isNull());
}

// An owner whose owned panel takes owned children with it, then another form built at its
// address: the links went with the first form, so the second frees what it owns and a third finds
// nothing of theirs.
TEST(Components, OwnerLinksGoWithTheOwnerNotWithItsAddress) {
  // Raw storage lets three forms live in turn at one address. Each is ended by an explicit
  // destructor call, and the memory itself is released once, after the last.
  void* place = ::operator new(sizeof(TForm));
  auto* first = new (place) TForm;
  auto* panel = new TPanel(first);
  panel->SetName("Panel1");
  auto* edit = new TEdit(panel);
  edit->SetName("Edit1");
  SetOwner(panel, first);
  SetOwner(edit, first);
  first->~TForm();

  // This form lives elsewhere and outlasts the second one, so the docked panel can only vanish
  // through its owner link, not through its parent.
  TForm host;
  auto* second = new (place) TForm;
  QPointer<TPanel> docked = new TPanel(&host);
  docked->SetName("Docked");
  SetOwner(docked, second);
  EXPECT_EQ(FindComponent(second, "Docked"), docked.data());
  EXPECT_EQ(FindComponent(second, "Edit1"), nullptr);
  second->~TForm();
  EXPECT_TRUE(docked.isNull());  // freed with its owner

  auto* third = new (place) TForm;
  EXPECT_EQ(FindComponent(third, "Docked"), nullptr);
  EXPECT_TRUE(Components(third).isEmpty());
  third->~TForm();
  ::operator delete(place);
}

// Aligned controls take strips by alignment, ordered by position, then the client area.
TEST(Components, AlignLaysOutTopBottomLeftClient) {
  TForm form;
  form.SetClientWidth(400);
  form.SetClientHeight(300);
  auto* bottom = new TPanel(&form);
  bottom->SetHeight(41);
  bottom->SetAlign(alBottom);
  auto* head = new TPanel(&form);
  head->SetHeight(25);
  head->SetAlign(alTop);
  auto* line = new TBevel(&form);  // created first but lies below the head
  // Among the alTop controls the smaller Top comes first: the head at 0, then this one at 26. The
  // strips are packed without gaps, so it ends at 25, directly under the head.
  line->SetTop(26);
  line->SetHeight(1);
  line->SetAlign(alTop);
  auto* left = new TPanel(&form);
  left->SetWidth(100);
  left->SetAlign(alLeft);
  auto* client = new TPanel(&form);
  client->SetAlign(alClient);

  // Of the 300 rows the head takes 0 to 24, the line takes row 25 and the bottom panel the last
  // 41, from 259. That leaves 259 - 26 = 233 rows for the left panel and the client, and 400 - 100
  // = 300 columns for the client.
  EXPECT_EQ(head->BoundsRect(), QRect(0, 0, 400, 25));
  EXPECT_EQ(line->BoundsRect(), QRect(0, 25, 400, 1));
  EXPECT_EQ(bottom->BoundsRect(), QRect(0, 259, 400, 41));
  EXPECT_EQ(left->BoundsRect(), QRect(0, 26, 100, 233));
  EXPECT_EQ(client->BoundsRect(), QRect(100, 26, 300, 233));

  // A hidden control gives up its strip, so the left panel moves up from 26 to 25. Widening the
  // form to 500 then leaves the client 500 - 100 = 400.
  line->SetVisible(false);
  EXPECT_EQ(left->Top(), 25);
  form.SetClientWidth(500);
  EXPECT_EQ(client->Width(), 400);
}

TEST(Components, AnchoredRightKeepsItsDistanceToTheRightEdge) {
  TForm form;
  form.SetClientWidth(429);
  form.SetClientHeight(322);
  auto* foot = new TPanel(&form);
  foot->SetHeight(41);
  foot->SetAlign(alBottom);
  auto* ok = new TButton(foot);
  ok->SetBounds(222, 8, 85, 25);
  ok->SetAnchors(akTop | akRight);
  // The button itself is not touched: the form grows by 100, the bottom-aligned panel widens with
  // it, and the button follows the panel's right edge. The gap is 429 - 222 - 85 = 122 before and
  // 529 - 322 - 85 = 122 after.
  form.SetClientWidth(529);
  EXPECT_EQ(ok->Left(), 322);
  EXPECT_EQ(ok->Width(), 85);
}

TEST(Components, ColoursConvertFromBgrAndSystemValues) {
  // Red is in the lowest byte, so 0x0000FF is pure red. The way back gives 1 + (2 << 8) + (3 <<
  // 16) = 0x030201. A grey such as 0xF0F0F0 reads the same in either byte order and cannot show a
  // swap.
  EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ColorToQColor(clMedGray), QColor(0xA0, 0xA0, 0xA4));
  EXPECT_EQ(ColorToQColor(0xF0F0F0), QColor(0xF0, 0xF0, 0xF0));
  // The actual shade of a system colour may differ between desktops, so only its validity is
  // checked.
  EXPECT_TRUE(ColorToQColor(clWindow).isValid());
  EXPECT_EQ(QColorToColor(QColor(1, 2, 3)), 0x030201);
}

// Generic code reaches properties by name and must not invent ones that do not exist.
TEST(Components, PublishedPropertiesByName) {
  TForm form;
  auto* edit = new TEdit(&form);
  auto* label = new TLabel(&form);
  auto* panel = new TPanel(&form);
  // The meta object is asked first because Qt's setProperty on an undeclared name creates a
  // dynamic property and returns false. An index below 0 means that the class does not declare the
  // name.
  ASSERT_GE(edit->metaObject()->indexOfProperty("ReadOnly"), 0);
  EXPECT_TRUE(edit->setProperty("ReadOnly", true));
  EXPECT_TRUE(edit->ReadOnly());
  EXPECT_TRUE(edit->setProperty("Color", int(0xF0F0F0)));
  EXPECT_EQ(edit->Color(), 0xF0F0F0);
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_TRUE(edit->setProperty("Enabled", false));
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_LT(label->metaObject()->indexOfProperty("ReadOnly"), 0);
  EXPECT_GE(panel->metaObject()->indexOfProperty("Color"), 0);
  EXPECT_EQ(edit->property("TabStop").toBool(), true);
  EXPECT_LT(label->metaObject()->indexOfProperty("TabStop"), 0);
  // Going through QWidget* makes each cast a run-time question, as it is for generic code that
  // holds only a widget pointer.
  EXPECT_TRUE(dynamic_cast<TWinControl*>(static_cast<QWidget*>(edit)));
  EXPECT_FALSE(dynamic_cast<TWinControl*>(static_cast<QWidget*>(label)));
  EXPECT_TRUE(dynamic_cast<TCustomEdit*>(static_cast<QWidget*>(edit)));
}

TEST(Components, TabOrderRenumbersSiblingsAndHintsSplit) {
  TForm form;
  auto* a = new TEdit(&form);
  auto* b = new TEdit(&form);
  auto* c = new TButton(&form);
  EXPECT_EQ(a->TabOrder(), 0);
  EXPECT_EQ(c->TabOrder(), 2);
  // Moving c from 2 to 0 pushes a from 0 to 1 and b from 1 to 2, so the numbers stay consecutive
  // and without duplicates.
  c->SetTabOrder(0);
  EXPECT_EQ(c->TabOrder(), 0);
  EXPECT_EQ(a->TabOrder(), 1);
  EXPECT_EQ(b->TabOrder(), 2);
  // The text before the bar is the short hint, the text after it the long one.
  a->SetHint("打印|打印预览");
  EXPECT_EQ(GetShortHint(a->Hint()), "打印");
  EXPECT_EQ(GetLongHint(a->Hint()), "打印预览");
  // The form is never shown in this test, yet a can take focus: CanFocus looks at the control's
  // visible flag, not at whether it is on screen.
  b->SetVisible(false);
  EXPECT_FALSE(b->CanFocus());
  EXPECT_TRUE(a->CanFocus());
}

namespace {
class Receiver : public TPanel {
 public:
  using TPanel::TPanel;
  QList<TMessage> got;
  // The message is copied before Result is set, so the list keeps it as it arrived. The 42 travels
  // back through the reference and is what the senders return.
  void Dispatch(TMessage& m) override {
    got.append(m);
    m.Result = 42;
  }
};
}  // namespace

TEST(Components, WindowMessagesReachDispatch) {
  Receiver r;
  EXPECT_EQ(SendMessage(&r, 0x63A, 9999, 7), 42);
  EXPECT_EQ(r.Perform(0x63A, 9998, 1), 42);
  ASSERT_EQ(r.got.size(), 2);
  EXPECT_EQ(r.got[0].Msg, 0x63Au);
  EXPECT_EQ(r.got[0].WParam, 9999);
  EXPECT_EQ(r.got[0].LParam, 7);
  // Posting only queues the message, unlike the two calls above, which return the handler's
  // answer. Without sendPostedEvents the count would still be 2, since no event loop runs here.
  PostMessage(&r, 0x63A, 1, 2);
  QCoreApplication::sendPostedEvents(&r);
  EXPECT_EQ(r.got.size(), 3);
}

TEST(Components, EnabledIsTheControlsOwnFlag) {
  TForm form;
  auto* panel = new TPanel(&form);
  auto* edit = new TEdit(panel);
  panel->SetEnabled(false);
  // Enabled() gives the flag set on the edit itself, while Qt's isEnabled() also takes the
  // disabled panel into account. CanFocus follows the latter.
  EXPECT_TRUE(edit->Enabled());
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(edit->CanFocus());
  // The flag is cleared while the panel is still disabled; enabling the panel afterwards must not
  // switch the edit back on.
  edit->SetEnabled(false);
  panel->SetEnabled(true);
  EXPECT_FALSE(edit->Enabled());
}

// A frame moved to another form takes its action list to that form's shortcut search.
TEST(Components, FrameReparentedMovesItsActionLists) {
  TForm a, b;
  auto* frame = new TFrame(&a);
  auto* list = new TActionList(frame);
  EXPECT_EQ(a.ActionLists().size(), 1);
  // A plain setParent on the frame is the whole move. The list belongs to the frame and is not
  // touched, so both forms' lists and the list's own Form() have to follow from it.
  frame->setParent(&b);
  EXPECT_TRUE(a.ActionLists().isEmpty());
  ASSERT_EQ(b.ActionLists().size(), 1);
  EXPECT_EQ(b.ActionLists()[0].data(), list);
  EXPECT_EQ(list->Form(), &b);
}

TEST(Components, ApplicationHandleIsPositiveAndStable) {
  ASSERT_NE(Application(), nullptr);
  EXPECT_GT(Application()->Handle(), 0);
  EXPECT_EQ(Application()->Handle(), Application()->Handle());
  EXPECT_FALSE(Application()->ExeName().isEmpty());
  // The hourglass is set as Qt's application-wide override cursor. The default cursor must remove
  // that override, not put another on top, hence the null pointer at the end.
  Application()->SetCursor(crHourGlass);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Application()->SetCursor(crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
