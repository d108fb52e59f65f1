/*
 * Carries out console lines against the running program: the line's first word picks a row of a
 * table, the argument count is checked and the row's handler is called. Handlers resolve a path to
 * an object, act on it through its properties, actions or synthetic input, and write results
 * through the command context. A failure they detect leaves as a CommandError. Handlers that send
 * keys or mouse clicks drain the event queue afterwards, so the next line sees the effects. Dialog
 * answers are only queued here, so they must be given before the command that opens the dialog.
 */
#include "host/ConsoleCommands.h"

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMetaProperty>
#include <QPixmap>
#include <QScopedValueRollback>

#include "host/ConsoleSyntax.h"
#include "host/ComponentTree.h"
#include "host/SyntheticInput.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Message.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/TreeView.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/qvComboBook.h"

namespace {

using Words = QStringList;

// The topmost dialog is asked for on each call, so "@modal" in a path follows dialogs as they open
// and close.
QObject* Object(TCommandContext& c, const QString& path) { return ResolvePath(path, c.TopModal()); }

QWidget* Widget(TCommandContext& c, const QString& path) { return ResolveWidget(path, c.TopModal()); }

// Never returns null: a path that leads to another kind of widget ends the command here, so
// callers use the result unchecked.
TDBGridEh* Grid(TCommandContext& c, const QString& path) {
  auto* g = qobject_cast<TDBGridEh*>(Widget(c, path));
  if (!g) throw CommandError(path + " is not a grid");
  return g;
}

void EmitAll(TCommandContext& c, const QStringList& lines) {
  for (const QString& l : lines) c.Emit(l);
}

// Lays out what is pending and runs the actions' updates, as the idle loop would before a click.
void RealizeAndUpdate() {
  QApplication::processEvents();
  // The updates run after the pending events, because those events may change the state the
  // updates test.
  Application()->UpdateActions();
}

// Looks in the class's declared properties only; a dynamic property set on the object is not
// found. The name must match in case.
QMetaProperty PropertyOf(const QObject* o, const QString& name) {
  int i = o->metaObject()->indexOfProperty(name.toLatin1().constData());
  if (i < 0) throw CommandError("no property " + name);
  return o->metaObject()->property(i);
}

// Runs the menu's pop-up steps (updates, OnPopup) over control without showing it; whatever
// pop-up hook was installed is back however the steps end.
void PopupOver(TPopupMenu* menu, QWidget* control) {
  // With an empty hook installed, Popup does its preparation but shows nothing. The rollback
  // object restores the old hook in its destructor, so an exception from a handler is covered too.
  QScopedValueRollback<decltype(TPopupMenu::PopupHook)> keep(TPopupMenu::PopupHook, [](TPopupMenu*, QMenu*) {});
  menu->SetPopupComponent(control);
  QPoint at = control->mapToGlobal(control->rect().center());
  menu->Popup(at.x(), at.y());
}

// Leaves the menu prepared for this control, so the callers can read or click its items in the
// state a user would meet. Only the control's own menu counts; no parent is searched.
TPopupMenu* PoppedUpMenu(TCommandContext& c, const QString& path) {
  QWidget* x = Widget(c, path);
  auto* control = dynamic_cast<TControl*>(x);
  TPopupMenu* menu = control ? control->PopupMenu() : nullptr;
  if (!menu) throw CommandError(path + " has no pop-up menu");
  PopupOver(menu, x);
  return menu;
}

// Gives #RRGGBB in capitals without the alpha part: pure red is #FF0000.
QString HexColor(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

// What the grid paints for one data cell, computed the way its painting does.
struct CellLook {
  QString text;
  QColor background, font;
  bool bold = false;
  // Stays "none" for a column that is not of the check box type.
  QString check = "none";
};

// recNo counts from 1 and col from 0, over all columns including hidden ones. The row is tested
// before the grid is asked for anything, so a bad number gives an error and not an empty look.
CellLook LookOfCell(TDBGridEh* g, int recNo, int col) {
  TColumnEh* c = g->Columns()->Items(col);
  TDataSet* ds = g->DataSource() ? g->DataSource()->DataSet() : nullptr;
  if (!c) throw CommandError("no column " + QString::number(col));
  if (!ds || !ds->Active() || recNo < 1 || recNo > ds->RecordCount())
    throw CommandError("no row " + QString::number(recNo));
  // The grid's own cell parameters, as painting computes them (row selection and focus included).
  std::optional<TColCellParamsEh> cell = g->CellParams(col, recNo);
  // A row within the record count can still have no cell parameters; it is reported like a missing
  // row.
  if (!cell) throw CommandError("no row " + QString::number(recNo));
  const TColCellParamsEh& params = *cell;
  CellLook look;
  look.text = g->CellText(col, recNo);
  look.background = ColorToQColor(params.Background);
  look.font = ColorToQColor(params.FontColor);
  look.bold = params.Font.bold();
  // Any state other than cbChecked reads as "unchecked".
  if (c->GetColumnType() == ctCheckboxes) look.check = params.CheckState == cbChecked ? "checked" : "unchecked";
  return look;
}

// Without a path the walk starts at the application object at depth 0; with one it lists what lies
// below that object.
void Tree(TCommandContext& c, const Words& w) {
  QStringList out;
  if (w.size() > 1) {
    CollectTreeBelow(Object(c, w[1]), out);
  } else {
    CollectTree(Application(), 0, out);
  }
  EmitAll(c, out);
}

void Get(TCommandContext& c, const Words& w) {
  QObject* o = Object(c, w[1]);
  c.Emit(QuoteValue(VariantText(PropertyOf(o, w[2]).read(o))));
}

void Set(TCommandContext& c, const Words& w) {
  QObject* o = Object(c, w[1]);
  QMetaProperty p = PropertyOf(o, w[2]);
  if (!p.isWritable()) throw CommandError("property " + w[2] + " is read-only");
  QVariant v(w[3]);
  // Booleans are checked by hand because QVariant turns nearly any non-empty string into true:
  // "no" would switch the property on.
  if (p.typeId() == QMetaType::Bool) {
    QString b = w[3].toLower();
    if (b != "true" && b != "false" && b != "1" && b != "0") throw CommandError("not a Boolean: " + w[3]);
    v = (b == "true" || b == "1");
  } else if (p.typeId() == QMetaType::Int) {
    // ParseInt also takes hexadecimal, so 0x10 sets 16. Other property types rely on the
    // conversion from string that write does itself.
    v = ParseInt(w[3], "value");
  }
  if (!p.write(o, v)) throw CommandError("cannot set " + w[2] + " to " + w[3]);
}

// Uses the item's or button's own click, not a mouse event, so the target need not be on screen.
void Click(TCommandContext& c, const Words& w) {
  QObject* o = Object(c, w[1]);
  // Must come before the enabled tests below, which would otherwise see the state from before the
  // last change.
  RealizeAndUpdate();
  if (auto* item = qobject_cast<TMenuItem*>(o)) {
    if (!item->Enabled() || !item->Visible()) throw CommandError(w[1] + " is disabled");
    item->Click();
  } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
    // isHidden is true only for a button hidden itself. One on a page that is not showing passes
    // and can be clicked.
    if (!b->isEnabled() || b->isHidden()) throw CommandError(w[1] + " is disabled");
    b->click();
  } else {
    throw CommandError(w[1] + " cannot be clicked");
  }
}

void Execute(TCommandContext& c, const Words& w) {
  auto* a = qobject_cast<TAction*>(Object(c, w[1]));
  if (!a) throw CommandError(w[1] + " is not an action");
  // Execute's own result decides here; this command does no update pass of its own first.
  if (!a->Execute()) throw CommandError(w[1] + " did not run (disabled or no handler)");
}

void Update(TCommandContext&, const Words&) { RealizeAndUpdate(); }

void Actions(TCommandContext& c, const Words& w) {
  QStringList out;
  CollectActions(Object(c, w[1]), out);
  EmitAll(c, out);
}

void Menu(TCommandContext& c, const Words& w) {
  TPopupMenu* menu = PoppedUpMenu(c, w[1]);
  QStringList out;
  ListMenu(menu->Items(), "", out);
  EmitAll(c, out);
}

// Walks down from the menu's root one caption at a time: "File|Open" finds File, then Open below
// it. The pop-up steps run first, since they may add items or change their state.
void MenuClick(TCommandContext& c, const Words& w) {
  TMenuItem* item = PoppedUpMenu(c, w[1])->Items();
  for (const QString& part : w[2].split('|')) {
    // A caption that is not found makes item null, and the check below ends the walk before the
    // next step uses it.
    item = item ? item->Find(part) : nullptr;
    if (!item) throw CommandError("no menu item " + w[2]);
  }
  if (!item->Enabled() || !item->Visible()) throw CommandError("menu item " + w[2] + " is disabled");
  item->Click();
}

// Writes one line of titles, then one line per record. Without an open data set only the titles
// appear.
void GridRows(TCommandContext& c, const Words& w) {
  TDBGridEh* g = Grid(c, w[1]);
  QList<int> cols;
  QStringList titles;
  for (int i = 0; i < g->Columns()->Count(); ++i)
    if (g->Columns()->Items(i)->Visible()) {
      // Keeps the index in the full column list. With columns 0, 1 and 2 and column 1 hidden, the
      // output has two fields, but the second is still column 2 for grid-cell.
      cols << i;
      titles << g->Columns()->Items(i)->Title()->Caption();
    }
  c.Emit(titles.join('\t'));
  TDataSet* ds = g->DataSource() ? g->DataSource()->DataSet() : nullptr;
  int rows = ds && ds->Active() ? ds->RecordCount() : 0;
  for (int r = 1; r <= rows; ++r) {
    QStringList cells;
    for (int col : cols) cells << g->CellText(col, r);
    c.Emit(cells.join('\t'));
  }
}

void GridCell(TCommandContext& c, const Words& w) {
  CellLook look = LookOfCell(Grid(c, w[1]), ParseInt(w[2], "row"), ParseInt(w[3], "column"));
  c.Emit(QuoteValue(look.text) + " " + HexColor(look.background) + " " + HexColor(look.font) + " " +
         BoolText(look.bold) + " " + look.check);
}

// Finds the cell's rectangle after scrolling and sends the click to whichever child widget covers
// its centre. Button and modifiers are read for a single click only; a double click is plain left.
void ClickCell(TCommandContext& c, const Words& w, bool dbl) {
  TDBGridEh* g = Grid(c, w[1]);
  int row = ParseInt(w[2], "row"), col = ParseInt(w[3], "column");
  Qt::MouseButton b = Qt::LeftButton;
  Qt::KeyboardModifiers mods;
  if (!dbl) {
    if (w.size() > 4) b = ParseButton(w[4]);
    if (w.size() > 5) mods = ParseMods(w[5]);
  }
  // Pending layout has to settle first, or the scrolling and the rectangle would use old geometry.
  QApplication::processEvents();
  // A person scrolls a row into view before clicking it.
  if (row > 0 && g->model() && row <= g->model()->rowCount()) {
    // Rows count from 1 and model rows from 0, so row 3 is index 2. A negative column is raised to
    // 0 to keep the index valid for scrolling; the click itself still uses the column given.
    static_cast<QAbstractItemView*>(g)->scrollTo(g->model()->index(row - 1, std::max(col, 0)));
    QApplication::processEvents();
  }
  // The grid's cell columns include the indicator, so with an offset of 1 data column 0 is cell
  // column 1.
  QRect r = g->CellRect(col + g->IndicatorOffset(), row);
  // Only the centre has to lie inside the grid, as that is the point clicked; a cell cut off at
  // the edge can still pass.
  if (r.isEmpty() || !g->rect().contains(r.center()))
    throw CommandError(QString("cell %1,%2 is not on screen").arg(row).arg(col));
  QPoint gp = r.center();
  QWidget* target = g->childAt(gp);
  if (!target) target = g;
  // Handlers that ask where the mouse is (the double click) find it on the cell.
  QCursor::setPos(g->mapToGlobal(gp));
  // The position must be in the target's own coordinates, hence the mapping from the grid.
  ClickAt(target, target->mapFrom(g, gp), b, mods, dbl);
  QApplication::processEvents();
}

void GridClick(TCommandContext& c, const Words& w) { ClickCell(c, w, false); }

void GridDblClick(TCommandContext& c, const Words& w) { ClickCell(c, w, true); }

// A grid takes the key itself; another control through its edit field or focus proxy.
void PressKey(TCommandContext& c, const Words& w, bool onGrid) {
  // The onGrid flag only adds the class check and picks the receiver; the rest is common to both
  // commands.
  QWidget* x = Widget(c, w[1]);
  if (onGrid && !qobject_cast<TDBGridEh*>(x)) throw CommandError(w[1] + " is not a grid");
  Qt::KeyboardModifiers mods = w.size() > 3 ? ParseMods(w[3]) : Qt::KeyboardModifiers();
  Qt::Key key = ParseKey(w[2]);
  QWidget* target = onGrid ? x : KeyTarget(x);
  target->setFocus();
  // The word as typed goes along because ParseKey gives the same key for "a" and "A"; the key code
  // alone has lost the case.
  SendKey(target, key, mods, KeyText(key, mods, w[2]));
  QApplication::processEvents();
}

void GridKey(TCommandContext& c, const Words& w) { PressKey(c, w, true); }

void Key(TCommandContext& c, const Words& w) { PressKey(c, w, false); }

void Type(TCommandContext& c, const Words& w) {
  QWidget* target = KeyTarget(Widget(c, w[1]));
  target->setFocus();
  // Each character travels as text with key code 0, so characters that have no key of their own
  // can be typed too.
  for (QChar ch : w[2]) SendKey(target, Qt::Key(0), Qt::NoModifier, QString(ch));
  QApplication::processEvents();
}

// Asks whether CurrentValue is declared before setting it: setProperty on an undeclared name would
// quietly add a dynamic property and change nothing in the control.
void Select(TCommandContext& c, const Words& w) {
  QObject* o = Object(c, w[1]);
  if (auto* book = qobject_cast<TqvComboBook*>(o)) {
    book->SetComboValue(w[2]);
  } else if (o->metaObject()->indexOfProperty("CurrentValue") >= 0) {
    o->setProperty("CurrentValue", w[2]);
  } else {
    throw CommandError(w[1] + " is not a value combo box");
  }
  QApplication::processEvents();
}

void TreeSelect(TCommandContext& c, const Words& w) {
  auto* tv = qobject_cast<TTreeView*>(Widget(c, w[1]));
  if (!tv) throw CommandError(w[1] + " is not a tree view");
  TTreeNode* node = nullptr;
  // The first node with that caption in AllNodes order wins; later ones with the same caption
  // cannot be reached by this command.
  for (TTreeNode* n : tv->Items()->AllNodes())
    if (n->Text() == w[2]) {
      node = n;
      break;
    }
  if (!node) throw CommandError("no tree node " + w[2]);
  QRect r = tv->visualItemRect(node->Item());
  // A node below a collapsed parent has no rectangle to click, so it is selected directly.
  if (r.isEmpty()) {
    tv->SetSelected(node);
  } else {
    ClickAt(tv->viewport(), r.center(), Qt::LeftButton, Qt::NoModifier);
  }
  QApplication::processEvents();
}

// Takes several buttons on one line and queues them from left to right, the order in which they
// were typed.
void Answer(TCommandContext& c, const Words& w) {
  for (int i = 1; i < w.size(); ++i) {
    int b = ParseInt(w[i], "button");
    if (b != 1 && b != 2 && b != 6 && b != 7) throw CommandError("a button is 1, 2, 6 or 7: " + w[i]);
    c.QueueAnswer(b);
  }
}

void SaveAs(TCommandContext& c, const Words& w) { c.QueueSaveAs(w[1]); }

void OpenFile(TCommandContext& c, const Words& w) { c.QueueOpenFile(w[1]); }

void Message(TCommandContext& c, const Words& w) {
  QWidget* x = Widget(c, w[1]);
  // The numbers pass through ParseInt, so hexadecimal works but a value beyond the int range is
  // refused.
  intptr_t r = SendMessage(x, unsigned(ParseInt(w[2], "message")), ParseInt(w[3], "WParam"), ParseInt(w[4], "LParam"));
  c.Emit(QString::number(qlonglong(r)));
}

// Writes three lines in a fixed order whatever the outcome: return code, error, result. A negative
// code is still a completed command, not a CommandError.
void Call(TCommandContext& c, const Words& w) {
  Variant result;
  std::string err;
  int r = BussinessMethod(w[1].toStdString(), w[2].toStdString(), result, err);
  c.Emit(QString::number(r));
  c.Emit(QuoteValue(QString::fromStdString(err)));
  // The result is read only for a code of 0 or more; otherwise the line is a pair of quotes, which
  // keeps the line count at three.
  c.Emit(QuoteValue(r >= 0 ? QString::fromStdString(result.ToString()) : QString()));
}

void Screenshot(TCommandContext& c, const Words& w) {
  QWidget* x = Widget(c, w[1]);
  // Lets pending changes reach the control before its picture is taken.
  QApplication::processEvents();
  if (!x->grab().save(w[2], "PNG")) throw CommandError("cannot write " + w[2]);
}

// Quoting keeps three fields even when there are no arguments: update gives its name, then "",
// then the summary.
void HelpLine(TCommandContext& c, const ConsoleCommand& cmd) {
  c.Emit(QuoteValue(QString::fromLatin1(cmd.name)) + " " + QuoteValue(QString::fromLatin1(cmd.arguments)) + " " +
         QuoteValue(QString::fromUtf8(cmd.summary)));
}

void Help(TCommandContext& c, const Words& w) {
  if (w.size() > 1) {
    const ConsoleCommand* cmd = FindConsoleCommand(w[1]);
    if (!cmd) throw CommandError("unknown command " + w[1]);
    HelpLine(c, *cmd);
    return;
  }
  for (const ConsoleCommand& cmd : ConsoleCommands()) HelpLine(c, cmd);
}

void Quit(TCommandContext& c, const Words&) { c.RequestQuit(); }

// The number in each row is what makes a handler's indexing valid: words up to that index are read
// without a check, anything after it must be tested with size(). grid-cell reads w[3], so it
// requires 3. The order of rows is the order help prints.
const ConsoleCommand kCommands[] = {
    {"tree", "[PATH]", 0, "the components (below PATH): depth, name, class, visible, enabled, caption", Tree},
    {"get", "PATH PROP", 2, "a published property's value", Get},
    {"set", "PATH PROP VALUE", 3, "sets a published property", Set},
    {"click", "PATH", 1, "clicks a button or menu item after the actions' updates", Click},
    {"execute", "PATH", 1, "runs an action", Execute},
    {"update", "", 0, "runs the actions' updates", Update},
    {"actions", "PATH", 1, "the actions below PATH: name, caption, enabled, visible, shortcut", Actions},
    {"menu", "PATH", 1, "a control's pop-up menu after its pop-up steps: captions, enabled, visible, checked, default",
     Menu},
    {"menu-click", "PATH CAPTIONS", 2, "clicks the pop-up menu item the captions (joined by |) name", MenuClick},
    {"grid", "PATH", 1, "a grid's titles and rows as shown, tab-separated", GridRows},
    {"grid-cell", "PATH ROW COL", 3, "one cell as painted: text, background, font colour, bold, check box", GridCell},
    {"grid-click", "PATH ROW COL [left|right|middle] [MODS]", 3, "clicks a cell, scrolled into view first", GridClick},
    {"grid-dblclick", "PATH ROW COL", 3, "double-clicks a cell, scrolled into view first", GridDblClick},
    {"grid-key", "PATH KEY [MODS]", 2, "presses a key on a grid (MODS: ctrl,shift,alt)", GridKey},
    {"key", "PATH KEY [MODS]", 2, "presses a key on a control, on its edit field where it has one (MODS: ctrl,shift,alt)", Key},
    {"type", "PATH TEXT", 2, "types the text into a control, into its edit field where it has one", Type},
    {"select", "PATH VALUE", 2, "chooses a value combo box's value", Select},
    {"tree-select", "PATH CAPTION", 2, "clicks the tree view's node of that caption", TreeSelect},
    {"answer", "BUTTON...", 1, "the buttons (1, 2, 6 or 7) the next message boxes answer", Answer},
    {"save-as", "FILE", 1, "the file the next save dialog answers", SaveAs},
    {"open-file", "FILE", 1, "the file the next open dialog answers", OpenFile},
    {"message", "PATH MSG WPARAM LPARAM", 4, "sends a window message; its result", Message},
    {"call", "METHOD PARAMS", 2, "calls a business method; its return code, error and result", Call},
    {"screenshot", "PATH FILE", 2, "saves the control's picture as a PNG file", Screenshot},
    {"help", "[COMMAND]", 0, "the commands: name, arguments, what each does", Help},
    {"quit", "", 0, "closes the windows and ends the console", Quit},
};

}  // namespace

// The span views a static table, so it and pointers into it stay valid as long as the program
// runs.
std::span<const ConsoleCommand> ConsoleCommands() { return kCommands; }

const ConsoleCommand* FindConsoleCommand(const QString& name) {
  for (const ConsoleCommand& c : kCommands)
    if (name == QLatin1String(c.name)) return &c;
  return nullptr;
}

// This list is kept apart from the table, so a renamed command must be changed in both places.
bool IsConsoleOwnCommand(const QString& name) {
  for (const char* own : {"answer", "save-as", "open-file", "help", "quit"})
    if (name == QLatin1String(own)) return true;
  return false;
}

QString UsageOf(const ConsoleCommand& command) {
  QString usage = QString::fromLatin1(command.name);
  // Tests the first character, so a command without arguments gets no trailing blank.
  if (*command.arguments) usage += ' ' + QString::fromLatin1(command.arguments);
  return usage;
}

void RunConsoleCommand(TCommandContext& console, const QStringList& words) {
  const ConsoleCommand* command = words.isEmpty() ? nullptr : FindConsoleCommand(words[0]);
  // value(0) gives an empty string for an empty list, where words[0] would be out of range.
  if (!command) throw CommandError("unknown command " + words.value(0));
  // The name itself is a word, hence the + 1: "get X" has 2 words and needs 3, so it gets the
  // usage error. Extra words are not refused.
  if (words.size() < command->required + 1) throw CommandError("usage: " + UsageOf(*command));
  command->run(console, words);
}
