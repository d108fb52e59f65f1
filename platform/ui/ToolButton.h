#pragma once
// A tool button: shows its action's caption, image, hint, enabled and visible state; a click runs
// the action (or its own OnClick).

#include <QKeySequence>
#include <QPointer>
#include <QToolButton>

#include "platform/ui/Control.h"

#include "platform/ui/Action.h"
class QMenu;
class TPopupMenu;
class TToolBar;

enum TToolButtonStyle { tbsButton = 0, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public QToolButton, public TGraphicControl {
  Q_OBJECT
  QV_CONTROL_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
 public:
  explicit TToolButton(TToolBar* toolBar);
  ~TToolButton() override;

  QString Caption() const;
  void SetCaption(const QString& c);
  int ImageIndex() const;
  void SetImageIndex(int i);
  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle s);
  bool IsSeparator() const { return style_ == tbsSeparator || style_ == tbsDivider; }
  // Visible and Enabled follow the action while one is linked.
  void SetVisible(bool v) override;
  void SetEnabled(bool e) override;

  // A key (an Alt+letter) that clicks the button while its window is active; the tip names it and
  // screen readers read it as the button's shortcut. The focus stays where it was, as with F2.
  QKeySequence Accelerator() const { return accelerator_; }
  void SetAccelerator(const QKeySequence& key);

  TAction* Action() const { return action_.data(); }
  void SetAction(TAction* a);
  TToolBar* ToolBar() const { return toolBar_.data(); }
  // A drop-down button (tbsDropDown): a click still runs the button, its arrow shows the menu's
  // items as they are at that moment. nullptr: a plain button again.
  TPopupMenu* DropdownMenu() const;
  void SetDropdownMenu(TPopupMenu* m);

  TNotifyEvent OnClick;
  virtual void Click();
  // Takes the action's state and the tool bar's look again.
  void Sync();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  friend class TToolBar;
  QPointer<TToolBar> toolBar_;
  QPointer<TAction> action_;
  QMetaObject::Connection actionLink_;
  QPointer<TPopupMenu> dropdown_;
  QMenu* dropdownShown_ = nullptr;
  QString caption_;
  QKeySequence accelerator_;
  int imageIndex_ = -1;
  bool ownCaption_ = false, ownImage_ = false;
  TToolButtonStyle style_ = tbsButton;
};
