/*
 * Keeps a choice of account sets as a list of codes, shows it as text, and lets the operator
 * change it in a searchable drop-down or a modal chooser. Clicks, keys, the chooser and
 * SetComboValue all end in Choose, which alone replaces chosen_, refreshes the text and an open
 * list, and then raises Change. Books() loads the account sets at first use together with their
 * display order. Both lists add their rows in that order, so a row number has to be mapped through
 * DisplayOrder() before it can index Books().
 */
#include "services/ui/qvComboBook.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/Application.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Panel.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"

namespace {

// Constructed at the first call, so a provider can be set even during static initialisation. An
// empty function means that the server is asked.
TAccountSetProvider& Provider() {
  static TAccountSetProvider p;
  return p;
}

// The account sets from the server; an error leaves the list empty (the picker then offers none).
std::vector<TAccountSet> FromServer(int, const QString&) {
  std::vector<TAccountSet> out;
  Variant result;
  std::string error;
  if (BussinessMethod("Get_fundinfo_ztfzr", "<param/>", result, error) < 0) return out;
  RecordsetPtr rs = XmlToRecordSet(result.ToString());
  if (!rs) return out;
  // Without a code column no row could be identified, so the list stays empty; without a name
  // column the rows are kept with empty names.
  int code = rs->FieldIndex("l_ztbh"), name = rs->FieldIndex("vc_name");
  if (code < 0) return out;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
    out.emplace_back(QString::fromStdString(rs->Value(code).ToString()),
                     name < 0 ? QString() : QString::fromStdString(rs->Value(name).ToString()));
  return out;
}

// The row text in both lists, and also what the pinyin index is built from, so the digits of the
// number count as a syllable there.
QString RowText(const TAccountSet& b) { return b.first + QStringLiteral("  ") + b.second; }

}  // namespace

// Pickers that have already loaded keep their account sets; the new provider is asked at their
// next ReloadBooks or at a first use.
void SetAccountSetProvider(TAccountSetProvider provider) { Provider() = std::move(provider); }

std::vector<TAccountSet> LoadAccountSets(int entryID, const QString& bookType) {
  if (Provider()) return Provider()(entryID, bookType);
  return FromServer(entryID, bookType);
}

// ---- TqvComboBook

TqvComboBook::TqvComboBook(QWidget* parent)
    : TqvCustomComboBox(parent), panel_(new QFrame(this, Qt::Popup)), search_(new QLineEdit(panel_)),
      list_(new QListWidget(panel_)), noMatch_(new QLabel(QStringLiteral("无匹配"), panel_)), editButton_(new QToolButton(this)) {
  // The style is set before lineEdit() is fetched, since a style change makes a new edit field.
  // The field is then read-only, because searching happens in the panel's own box.
  SetStyle(csDropDown);
  SetAutoComplete(false);
  if (auto* le = lineEdit()) {
    le->setReadOnly(true);
    le->setTextMargins(0, 0, 0, 0);
  }
  panel_->setFrameStyle(QFrame::Box | QFrame::Plain);
  auto* lay = new QVBoxLayout(panel_);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->setSpacing(2);
  search_->setPlaceholderText(QStringLiteral("输入账套编号或名称查找"));
  search_->setClearButtonEnabled(true);
  lay->addWidget(search_);
  lay->addWidget(list_);
  noMatch_->setAlignment(Qt::AlignCenter);
  noMatch_->hide();
  lay->addWidget(noMatch_);
  // The panel is watched for being hidden, the search box and the list for key presses;
  // eventFilter tells them apart by the object.
  panel_->installEventFilter(this);
  search_->installEventFilter(this);
  list_->installEventFilter(this);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { FilterList(t); });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { RowClicked(list_->row(it)); });
  editButton_->setText(QStringLiteral("…"));
  // Without a focus policy a click on the button leaves the keyboard focus where it was.
  editButton_->setFocusPolicy(Qt::NoFocus);
  editButton_->setToolTip(QStringLiteral("选择账套"));
  editButton_->setVisible(false);
  connect(editButton_, &QToolButton::clicked, this, [this] { OpenChooser(); });
}

TqvComboBook::~TqvComboBook() = default;

QString TqvComboBook::ComboValue() const { return chosen_.join(','); }

// With account sets 001, 002 and 003, the text "003, 001,999" gives 001 and 003 in a multiple
// choice: 999 is unknown, and the order is that of Books(). In a single choice it gives 003, the
// first known code in the text.
void TqvComboBook::SetComboValue(const QString& text) {
  QStringList want;
  for (const QString& piece : text.split(',', Qt::SkipEmptyParts)) want << piece.trimmed();
  QStringList codes;
  for (const TAccountSet& b : Books())
    if (want.contains(b.first) && !codes.contains(b.first)) codes << b.first;
  if (!multiSelect_ && codes.size() > 1) {
    // One choice: the first code of the text that is known.
    for (const QString& w : want)
      if (codes.contains(w)) {
        codes = QStringList{w};
        break;
      }
  }
  Choose(codes);
}

// The choice changed: show it and tell OnChange.
void TqvComboBook::Choose(const QStringList& codes) {
  // Codes are put in the order of Books(), and unknown ones drop out. The order of ticking
  // therefore never counts as a difference, and choosing the same set again returns before Change.
  QStringList ordered;
  for (const TAccountSet& b : Books())
    if (codes.contains(b.first)) ordered << b.first;
  if (ordered == chosen_) return;
  chosen_ = ordered;
  UpdateText();
  // A closed list is left stale on purpose, as showPopup refills it. Change comes last, so its
  // handler already sees the new value and text.
  if (panel_->isVisible()) FillList();
  Change();
}

QString TqvComboBook::NameOf(const QString& code) const {
  for (const TAccountSet& b : Books())
    if (b.first == code) return b.second;
  return QString();
}

void TqvComboBook::UpdateText() {
  QString text;
  // One account set shows as code and name, several as their names alone joined by commas, and
  // none as an empty text.
  if (chosen_.size() == 1) text = chosen_[0] + QStringLiteral(" ") + NameOf(chosen_[0]);
  else {
    QStringList names;
    for (const QString& c : chosen_) names << NameOf(c);
    text = names.join(',');
  }
  SetText(text);
  // A text wider than the field then shows its beginning; the tooltip carries the whole of it.
  if (auto* le = lineEdit()) le->setCursorPosition(0);
  setToolTip(text);
}

void TqvComboBook::SetEntryID(int id) {
  if (entryID_ == id) return;
  entryID_ = id;
  ReloadBooks();
}

void TqvComboBook::SetBookType(const QString& t) {
  if (bookType_ == t) return;
  bookType_ = t;
  ReloadBooks();
}

void TqvComboBook::SetMultiSelect(bool m) {
  if (multiSelect_ == m) return;
  multiSelect_ = m;
  // Going back to a single choice keeps the first chosen code in the order of Books(), and Choose
  // raises Change for it.
  if (!m && chosen_.size() > 1) Choose(QStringList{chosen_[0]});
}

void TqvComboBook::SetShowEditButton(bool s) {
  showEditButton_ = s;
  editButton_->setVisible(s);
  // The right margin equals the button width used in resizeEvent, so the text does not run under
  // the button. The null event below places the button without running the base class's resize.
  if (auto* le = lineEdit()) le->setTextMargins(0, 0, s ? 18 : 0, 0);
  resizeEvent(nullptr);
}

// Read-only stops the operator, not the program: SetComboValue still changes the choice. Ticks
// made before the drop-down is closed here are kept.
void TqvComboBook::SetReadOnly(bool r) {
  readOnly_ = r;
  editButton_->setEnabled(!r);
  if (r) hidePopup();
}

const std::vector<TAccountSet>& TqvComboBook::Books() const {
  if (!loaded_) {
    // Set before loading, so an empty or failed result is not asked for again at each call, and a
    // provider that calls back into Books() does not recurse.
    loaded_ = true;
    books_ = LoadAccountSets(entryID_, bookType_);
    QStringList names;
    for (const TAccountSet& b : books_) names << b.second;
    order_ = PinyinOrder(names);
    // Index entries are numbered by position in books_, so a new list makes the old index useless.
    pinyinReady_ = false;
  }
  return books_;
}

const std::vector<int>& TqvComboBook::DisplayOrder() const {
  // Called for its effect: it loads the list if needed, which also fills order_.
  Books();
  return order_;
}

// Takes a position in Books(), not a row. Number and name are tried as plain substrings first; the
// pinyin index is asked only for a query of ASCII letters and digits.
bool TqvComboBook::BookMatches(int i, const QString& text) const {
  const auto& books = Books();
  if (i < 0 || i >= int(books.size())) return false;
  if (text.isEmpty() || books[size_t(i)].first.contains(text, Qt::CaseInsensitive) ||
      books[size_t(i)].second.contains(text, Qt::CaseInsensitive))
    return true;
  if (!TPinyinIndex::IsQuery(text)) return false;
  // Made at the first Latin letters typed: the transliterator takes a moment to load.
  if (!pinyinReady_) {
    pinyin_.Clear();
    pinyin_.Reserve(int(books.size()));
    for (const TAccountSet& b : books) pinyin_.Add(RowText(b));
    pinyinReady_ = true;
  }
  return pinyin_.Matches(i, TPinyinIndex::Fold(text));
}

// A new list keeps the chosen account sets it still has.
void TqvComboBook::ReloadBooks() {
  loaded_ = false;
  // Codes missing from the new list are dropped by Choose, which raises Change only if the choice
  // differs. UpdateText runs regardless, because an unchanged code may have a new name and Choose
  // returns early then.
  QStringList keep = chosen_;
  Books();
  Choose(keep);
  UpdateText();
}

// Rebuilt after each change of the ticks: the current row stays where it was.
void TqvComboBook::FillList() {
  // The current row is remembered by its code, since clear() destroys the items.
  const QString current = list_->currentItem() ? list_->currentItem()->data(Qt::UserRole).toString() : QString();
  list_->clear();
  const auto& books = Books();
  for (int i : DisplayOrder()) {
    const TAccountSet& b = books[size_t(i)];
    auto* it = new QListWidgetItem(RowText(b), list_);
    it->setData(Qt::UserRole, b.first);
    // ItemIsUserCheckable is left out so that Qt does not flip the box itself; a tick changes
    // through chosen_ and the rebuild that follows.
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (multiSelect_) it->setCheckState(chosen_.contains(b.first) ? Qt::Checked : Qt::Unchecked);
    else if (chosen_.contains(b.first)) list_->setCurrentItem(it);
    if (!current.isEmpty() && b.first == current) list_->setCurrentItem(it);
  }
  // New items start out visible, so the typed search is applied again.
  FilterList(search_->text());
}

void TqvComboBook::FilterList(const QString& text) {
  const auto& order = DisplayOrder();
  const QString t = text.trimmed();
  bool any = false;
  // Row i shows Books()[order[i]]. Both limits are needed: clearing the search box in showPopup
  // can run this on rows from before a reload, when the two lengths may differ.
  for (int i = 0; i < list_->count() && i < int(order.size()); ++i) {
    const bool match = BookMatches(order[size_t(i)], t);
    list_->setRowHidden(i, !match);
    any = any || match;
  }
  // An empty list with nothing typed is not reported as a failed search.
  noMatch_->setVisible(!any && !t.isEmpty());
  MoveCurrent(0);
}

void TqvComboBook::RowClicked(int row) {
  QListWidgetItem* it = list_->item(row);
  if (!it || readOnly_) return;
  // Copied out of the item, because Choose may rebuild the list and destroy the item.
  QString code = it->data(Qt::UserRole).toString();
  if (!multiSelect_) {
    // Hidden before the choice is made, so Choose skips the rebuild and the Change handler runs
    // with the drop-down closed.
    hidePopup();
    Choose(QStringList{code});
    return;
  }
  QStringList codes = chosen_;
  if (codes.contains(code)) codes.removeAll(code);
  else codes << code;
  Choose(codes);
}

void TqvComboBook::showPopup() {
  if (readOnly_ || panel_->isVisible()) return;
  NoteDropDown();
  // Esc goes back to this copy. The search is cleared before FillList, which filters by its text.
  atOpen_ = chosen_;
  search_->clear();
  FillList();
  int w = std::max(width(), 240);
  // At least one row and at most DropDownCount(): 20 account sets with a count of 8 give 8 rows.
  // For an empty list sizeHintForRow returns -1, and ItemHeight() decides the row height.
  int rows = std::min<int>(std::max<int>(1, list_->count()), DropDownCount());
  int rowH = std::max(ItemHeight(), list_->sizeHintForRow(0));
  panel_->resize(w, search_->sizeHint().height() + rows * rowH + 16);
  panel_->move(mapToGlobal(QPoint(0, height())));
  panel_->show();
  search_->setFocus();
  // The first chosen account set is the current row, else the first shown.
  int current = -1;
  for (int i = 0; i < list_->count() && current < 0; ++i)
    if (chosen_.contains(list_->item(i)->data(Qt::UserRole).toString())) current = i;
  if (current >= 0) list_->setCurrentRow(current);
  else MoveCurrent(0);
}

// The current row goes `by` shown rows on (0: the first shown row unless the current one is shown).
void TqvComboBook::MoveCurrent(int by) {
  // With rows 2, 5 and 9 shown and 5 current, a step of 1 goes to 9 and a further one stays there.
  // If the current row is hidden, any step lands on row 2.
  QList<int> shown;
  for (int i = 0; i < list_->count(); ++i)
    if (!list_->isRowHidden(i)) shown << i;
  if (shown.isEmpty()) {
    // Row -1 has no item, so a later Space or Enter finds nothing to tick.
    list_->setCurrentRow(-1);
    return;
  }
  int at = int(shown.indexOf(list_->currentRow()));
  if (at < 0) at = 0;
  else at = std::clamp(at + by, 0, int(shown.size()) - 1);
  list_->setCurrentRow(shown[at]);
  list_->scrollToItem(list_->item(shown[at]));
}

// Ticks (or, with `toggle`, flips) one row; in a single choice it chooses it and closes.
void TqvComboBook::TickRow(int row, bool toggle) {
  QListWidgetItem* it = list_->item(row);
  if (!it || readOnly_) return;
  const QString code = it->data(Qt::UserRole).toString();
  if (!multiSelect_) {
    CloseDropDown(true);
    Choose(QStringList{code});
    return;
  }
  QStringList codes = chosen_;
  if (codes.contains(code)) {
    if (!toggle) return;
    codes.removeAll(code);
  } else {
    codes << code;
  }
  Choose(codes);
}

void TqvComboBook::TickAllShown() {
  if (!multiSelect_ || readOnly_) return;
  // Adds the matches to the ticks already there, including those on hidden rows, and makes one
  // Choose call, so Change is raised at most once.
  QStringList codes = chosen_;
  for (int i = 0; i < list_->count(); ++i)
    if (!list_->isRowHidden(i) && !codes.contains(list_->item(i)->data(Qt::UserRole).toString()))
      codes << list_->item(i)->data(Qt::UserRole).toString();
  Choose(codes);
}

// Closes the drop-down, keeping the ticks or restoring those it opened with; the picker keeps the focus.
void TqvComboBook::CloseDropDown(bool keep) {
  const QStringList before = atOpen_;
  const int row = list_->currentRow();
  hidePopup();
  // Each tick was already reported while the list was open, so undoing them raises Change once
  // more if the choice differs from the one at opening.
  if (!keep) Choose(before);
  Q_UNUSED(row);
  setFocus(Qt::PopupFocusReason);
}

// Keys of the drop-down, in its search box and its list.
bool TqvComboBook::DropDownKey(QObject* o, QKeyEvent* k) {
  const bool inSearch = o == search_;
  // The keypad flag is removed so that keypad arrows count as plain ones. Returning false from
  // here leaves the key to the search box or list.
  const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
  switch (k->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (!inSearch || mods != Qt::NoModifier) return false;
      MoveCurrent(k->key() == Qt::Key_Up ? -1 : 1);
      return true;
    case Qt::Key_Space:
      if (inSearch || mods != Qt::NoModifier) return false;
      TickRow(list_->currentRow(), true);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // In the search box Enter ticks the current match (never unticks); with nothing typed, or in
      // the list, it closes keeping the ticks.
      if (inSearch && !search_->text().trimmed().isEmpty()) {
        if (list_->currentRow() >= 0 && !list_->isRowHidden(list_->currentRow())) TickRow(list_->currentRow(), false);
        // The search text is selected so that the next typing replaces it, which allows ticking
        // several account sets in a row.
        search_->selectAll();
        return true;
      }
      if (!multiSelect_ && list_->currentRow() >= 0) TickRow(list_->currentRow(), false);
      else CloseDropDown(true);
      return true;
    case Qt::Key_Escape: CloseDropDown(false); return true;
    case Qt::Key_F4: CloseDropDown(true); return true;
    case Qt::Key_A:
      if (mods != Qt::ControlModifier) return false;
      TickAllShown();
      return true;
    default: return false;
  }
}

void TqvComboBook::hidePopup() {
  if (panel_->isVisible()) panel_->hide();
  // Hiding the panel also reaches NoteCloseUp through eventFilter, so one closing can call it
  // twice, and it is called even when the panel was not open.
  NoteCloseUp();
}

bool TqvComboBook::OpenChooser() {
  if (readOnly_) return false;
  hidePopup();
  TqvBookChooser chooser(this);
  // The chooser works on its own rows, so any result other than mrOk leaves the choice as it was.
  if (chooser.ShowModal() != mrOk) return false;
  Choose(chooser.Chosen());
  return true;
}

// Clicking anywhere on the picker opens the list; while read-only nothing opens it.
void TqvComboBook::WndProc(TMessage& m) {
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
    if (!readOnly_) showPopup();
    // Clicks stop here and do not reach the base class, so only this class's panel opens.
    return;
  }
  if (readOnly_ && (m.Msg == WM_KEYDOWN || m.Msg == WM_CHAR)) return;
  TqvCustomComboBox::WndProc(m);
}

void TqvComboBook::ComboWndProc(TMessage& m, QWidget* child) {
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
    if (!readOnly_) showPopup();
    return;
  }
  if ((m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) && !readOnly_ && (m.WParam == VK_DOWN || m.WParam == VK_F4)) {
    showPopup();
    return;
  }
  if (m.Msg == WM_CHAR && m.WParam != 3) return;  // the text is the choice, not typed
  // Either would change the shown text without changing chosen_.
  if (m.Msg == WM_PASTE || m.Msg == WM_CUT) return;
  // While read-only, the keys that only move the cursor still work, so a long text can be read to
  // its end.
  if (readOnly_ && m.Msg == WM_KEYDOWN && m.WParam != VK_LEFT && m.WParam != VK_RIGHT && m.WParam != VK_HOME &&
      m.WParam != VK_END)
    return;
  TqvCustomComboBox::ComboWndProc(m, child);
}

void TqvComboBook::resizeEvent(QResizeEvent* e) {
  if (e) TqvCustomComboBox::resizeEvent(e);
  int arrow = 18, bw = 18;
  // The button sits left of the drop-down arrow: at a width of 200 it starts at 164 and ends at
  // 182.
  editButton_->setGeometry(width() - arrow - bw, 2, bw, std::max(10, height() - 4));
}

bool TqvComboBook::eventFilter(QObject* o, QEvent* e) {
  // Qt closes a popup window by itself on a click outside it, without calling hidePopup, so the
  // closing is noticed here. The ticks stay.
  if (o == panel_ && e->type() == QEvent::Hide) {
    NoteCloseUp();
    return false;
  }
  if (o == search_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    return DropDownKey(o, k);
  }
  if (o == list_ && e->type() == QEvent::KeyPress) return DropDownKey(o, static_cast<QKeyEvent*>(e));
  return TqvCustomComboBox::eventFilter(o, e);
}

// ---- TqvBookChooser

TqvBookChooser::TqvBookChooser(TqvComboBook* picker) : TForm(nullptr), picker_(picker) {
  SetName(QStringLiteral("BookChooser"));
  SetCaption(QStringLiteral("选择账套"));
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetClientWidth(420);
  SetClientHeight(400);
  setFont(picker->font());
  auto* head = new TPanel(this);
  head->SetName(QStringLiteral("PanelHead"));
  head->SetBevelOuter(bvNone);
  head->SetHeight(32);
  head->SetAlign(alTop);
  search_ = new TEdit(head);
  search_->SetName(QStringLiteral("edtSearch"));
  search_->setPlaceholderText(QStringLiteral("输入账套编号或名称查找"));
  search_->SetBounds(8, 6, 404, 21);
  search_->SetAnchors(akLeft | akTop | akRight);
  auto* foot = new TPanel(this);
  foot->SetName(QStringLiteral("PanelFoot"));
  foot->SetBevelOuter(bvNone);
  foot->SetHeight(41);
  foot->SetAlign(alBottom);
  auto* body = new TPanel(this);
  body->SetBevelOuter(bvNone);
  body->SetAlign(alClient);
  list_ = new QListWidget(body);
  list_->setObjectName(QStringLiteral("lstBooks"));
  auto* lay = new QVBoxLayout(body);
  lay->setContentsMargins(8, 0, 8, 0);
  lay->addWidget(list_);
  noMatch_ = new QLabel(QStringLiteral("无匹配"), body);
  noMatch_->setAlignment(Qt::AlignCenter);
  noMatch_->hide();
  lay->addWidget(noMatch_);
  bool multi = picker->MultiSelect();
  QStringList chosen = picker->ChosenCodes();
  const auto& books = picker->Books();
  // Rows must follow DisplayOrder(), because Filter maps them back through it.
  for (int i : picker->DisplayOrder()) {
    const TAccountSet& b = books[size_t(i)];
    auto* it = new QListWidgetItem(RowText(b), list_);
    it->setData(Qt::UserRole, b.first);
    if (multi) {
      // Unlike in the drop-down, the boxes are checkable by the operator: here the check states
      // are the pending choice, read by Chosen().
      it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      it->setCheckState(chosen.contains(b.first) ? Qt::Checked : Qt::Unchecked);
    } else if (chosen.contains(b.first)) {
      list_->setCurrentItem(it);
    }
  }
  if (multi) {
    auto* all = new TButton(foot);
    all->SetName(QStringLiteral("btnAll"));
    all->SetCaption(QStringLiteral("全选"));
    all->SetBounds(8, 8, 75, 25);
    all->OnClick = TNotifyEvent(this, std::function<void(QObject*)>([this](QObject*) {
      // Only shown rows are ticked, so a search followed by this button adds just the matches; the
      // button for none likewise leaves hidden rows alone.
      for (int i = 0; i < list_->count(); ++i)
        if (!list_->isRowHidden(i)) list_->item(i)->setCheckState(Qt::Checked);
    }));
    auto* none = new TButton(foot);
    none->SetName(QStringLiteral("btnNone"));
    none->SetCaption(QStringLiteral("全不选"));
    none->SetBounds(88, 8, 75, 25);
    none->OnClick = TNotifyEvent(this, std::function<void(QObject*)>([this](QObject*) {
      for (int i = 0; i < list_->count(); ++i)
        if (!list_->isRowHidden(i)) list_->item(i)->setCheckState(Qt::Unchecked);
    }));
  }
  ok_ = new TBitBtn(foot);
  ok_->SetName(QStringLiteral("BBtnOK"));
  ok_->SetCaption(QStringLiteral("确定"));
  ok_->SetBounds(232, 8, 85, 25);
  ok_->SetModalResult(mrOk);
  ok_->SetAnchors(akTop | akRight);
  cancel_ = new TBitBtn(foot);
  cancel_->SetName(QStringLiteral("BBtnCancel"));
  cancel_->SetCaption(QStringLiteral("取消"));
  cancel_->SetBounds(327, 8, 85, 25);
  cancel_->SetCancel(true);
  cancel_->SetModalResult(mrCancel);
  cancel_->SetAnchors(akTop | akRight);
  connect(search_, &QLineEdit::textChanged, this, [this] { Filter(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    // In a multiple choice a double click does not confirm, so quick clicking on rows cannot close
    // the form.
    if (!picker_->MultiSelect()) SetModalResult(mrOk);
  });
  SetActiveControl(search_);
}

void TqvBookChooser::Filter() {
  QString t = search_->Text().trimmed();
  const auto& order = picker_->DisplayOrder();
  bool any = false;
  for (int i = 0; i < list_->count() && i < int(order.size()); ++i) {
    const bool match = picker_->BookMatches(order[size_t(i)], t);
    // Rows are hidden, not removed, so their ticks survive a search and still count in Chosen().
    list_->setRowHidden(i, !match);
    any = any || match;
  }
  noMatch_->setVisible(!any && !t.isEmpty());
}

QStringList TqvBookChooser::Chosen() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* it = list_->item(i);
    // A single choice is the current row; with none the result is empty, and confirming it clears
    // the picker. Codes come in row order, which Choose turns into that of Books().
    bool on = picker_->MultiSelect() ? it->checkState() == Qt::Checked : it == list_->currentItem();
    if (on) out << it->data(Qt::UserRole).toString();
  }
  return out;
}
