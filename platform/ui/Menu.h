#pragma once
// Menu items: a tree of captions; an item linked to an action shows the action's caption, shortcut,
// enabled and visible state unless the item was given its own.

#include <QList>
#include <QPointer>
#include <QString>

#include "platform/ui/Component.h"
#include "platform/ui/Event.h"
#include "platform/ui/Keys.h"

#include "platform/ui/Action.h"
class TPopupMenu;

class TMenuItem : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
  Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
 public:
  explicit TMenuItem(QObject* parent = nullptr);
  ~TMenuItem() override;

  QString Caption() const;
  void SetCaption(const QString& c);
  QString Hint() const;
  void SetHint(const QString& h);
  bool Enabled() const;
  void SetEnabled(bool e);
  bool Visible() const;
  void SetVisible(bool v);
  bool Checked() const;
  void SetChecked(bool c);
  TShortCut ShortCut() const;
  void SetShortCut(TShortCut s);
  int ImageIndex() const;
  void SetImageIndex(int i);
  bool Default() const { return default_; }
  void SetDefault(bool d) { default_ = d; }
  bool IsLine() const { return Caption() == QLatin1String("-"); }

  // Linking copies nothing: the item reads the action's values until it is given its own.
  TAction* Action() const { return action_.data(); }
  void SetAction(TAction* a);

  int Count() const { return int(items_.size()); }
  TMenuItem* Items(int i) const { return items_.value(i).data(); }
  TMenuItem* operator[](int i) const { return Items(i); }
  int IndexOf(const TMenuItem* item) const;
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  void Delete(int index);
  void Clear();
  // The child whose caption equals `caption`, ignoring '&' hot-key markers and case.
  TMenuItem* Find(const QString& caption) const;
  TMenuItem* ParentItem() const { return parentItem_.data(); }
  int MenuIndex() const { return parentItem_ ? parentItem_->IndexOf(this) : -1; }
  TPopupMenu* GetParentMenu() const;

  TNotifyEvent OnClick;
  // OnClick when it is not the action's own handler, else the action runs.
  virtual void Click();
  // The enabled item of this subtree (this one included) with this shortcut, clicked; true if found.
  bool HandleShortCut(TShortCut sc);

 private:
  QString caption_, hint_;
  bool ownCaption_ = false, ownHint_ = false, ownEnabled_ = false, ownVisible_ = false, ownChecked_ = false,
       ownShortCut_ = false, ownImage_ = false;
  bool enabled_ = true, visible_ = true, checked_ = false, default_ = false;
  TShortCut shortCut_ = 0;
  int imageIndex_ = -1;
  QPointer<TAction> action_;
  QPointer<TMenuItem> parentItem_;
  QList<QPointer<TMenuItem>> items_;
};

// A caption without '&' markers ("&&" stays one '&').
QString StripHotkey(const QString& caption);
