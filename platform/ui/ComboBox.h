#pragma once
// Combo boxes. Subclasses see the messages of the combo (WndProc) and of its edit field
// (ComboWndProc) before the standard handling, which runs when they call the inherited procedure
// (DefaultHandler); a message they do not pass on is discarded. Keys arrive as WM_KEYDOWN (or
// WM_SYSKEYDOWN with Alt) followed by WM_CHAR for typed characters; Ctrl+V / Shift+Ins and
// Ctrl+X / Shift+Del become WM_PASTE and WM_CUT of the edit field, and so do the edit field's
// context menu's Paste and Cut and a middle-button paste; mouse presses WM_LBUTTONDOWN.

#include <functional>
#include <vector>

#include <QComboBox>
#include <QStringList>

#include "platform/ui/Control.h"
#include "platform/ui/Keys.h"

class QContextMenuEvent;
class QMenu;
class TCustomComboBox;

enum TComboBoxStyle { csDropDown = 0, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// The item texts of a combo, as a string list.
class TComboItems {
 public:
  explicit TComboItems(TCustomComboBox* combo) : combo_(combo) {}
  int Count() const;
  QString Strings(int i) const;
  QString operator[](int i) const { return Strings(i); }
  void SetStrings(int i, const QString& s);
  int Add(const QString& s);
  void Insert(int i, const QString& s);
  void Delete(int i);
  void Clear();
  int IndexOf(const QString& s) const;  // ignoring case, as the combo's exact search does
  QStringList ToStringList() const;
  void Assign(const QStringList& list);
  void BeginUpdate();
  void EndUpdate();

 private:
  TCustomComboBox* combo_;
  int updates_ = 0;
};

class TCustomComboBox : public QComboBox, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
  Q_PROPERTY(int Style READ Style WRITE SetStyleInt)
  Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
  Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
 public:
  explicit TCustomComboBox(QWidget* parent = nullptr);
  ~TCustomComboBox() override;

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle s);
  void SetStyleInt(int s) { SetStyle(TComboBoxStyle(s)); }
  TComboItems* Items() { return &items_; }
  const TComboItems* Items() const { return &items_; }
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int i);
  QString Text() const;
  void SetText(const QString& t);
  int SelStart() const;
  void SetSelStart(int s);
  int SelLength() const;
  void SetSelLength(int n);
  QString SelText() const;
  bool DroppedDown() const { return dropped_; }
  void SetDroppedDown(bool d);
  int DropDownCount() const { return maxVisibleItems(); }
  void SetDropDownCount(int n) { setMaxVisibleItems(std::max(1, n)); }
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int h);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int m);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool s);
  bool AutoDropDown() const { return autoDropDown_; }
  void SetAutoDropDown(bool a) { autoDropDown_ = a; }
  bool AutoComplete() const { return autoComplete_; }
  void SetAutoComplete(bool a);
  int DropDownWidth() const { return dropDownWidth_; }
  void SetDropDownWidth(int w);
  virtual void Clear();

  TNotifyEvent OnChange;
  TNotifyEvent OnClick;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TEvent<QObject*, int&, TShiftState> OnKeyDown;
  TEvent<QObject*, QChar&> OnKeyPress;

  void Dispatch(TMessage& m) override;
  void showPopup() override;
  void hidePopup() override;
  // The edit field's context menu is given to this instead of being shown, when set (tests).
  static inline std::function<void(QMenu*)> EditMenuHook;

 protected:
  // The user changed the text or chose an item (not programmatic changes).
  virtual void Change();
  // The user chose an item.
  virtual void Click();
  // The list is about to open / has closed.
  virtual void DropDown();
  virtual void CloseUp();
  // Standard handling of WM_KEYDOWN and WM_CHAR; set the key to 0 to swallow it.
  virtual void KeyDown(int& key, TShiftState shift);
  virtual void KeyPress(QChar& key);
  virtual void WndProc(TMessage& m);
  virtual void ComboWndProc(TMessage& m, QWidget* child);
  // Runs the standard handling of the message being dispatched (once).
  void DefaultHandler(TMessage& m);
  // The edit field, or nullptr in the list styles.
  QWidget* EditField() const;
  // For subclasses that show a drop-down of their own: raise DropDown / CloseUp and keep
  // DroppedDown in step.
  void NoteDropDown();
  void NoteCloseUp();

  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  friend class TComboItems;
  struct Pending {
    TMessage* msg;
    std::function<void(TMessage&)> fn;
    bool done;
  };
  bool Deliver(TMessage& m, bool toChild, std::function<void(TMessage&)> fn);
  bool HandleKey(QObject* target, QKeyEvent* e);
  bool HandleKeyMessages(QObject* target, QKeyEvent* e);
  void Perform(QObject* target, QEvent* e);
  void HookEditField();
  void ShowEditMenu(QContextMenuEvent* e);
  int SortedPosition(const QString& s) const;

  TComboItems items_;
  TComboBoxStyle style_ = csDropDown;
  std::vector<Pending> pending_;
  int itemHeight_ = 16, maxLength_ = 0, dropDownWidth_ = 0;
  bool sorted_ = false, autoDropDown_ = false, autoComplete_ = true, dropped_ = false, performing_ = false;
};

class TComboBox : public TCustomComboBox {
  Q_OBJECT
 public:
  explicit TComboBox(QWidget* parent = nullptr) : TCustomComboBox(parent) {}
};
