#pragma once
// An action: caption, hint, image, shortcut, enabled and visible state, execute and update handlers.
// Menu items and tool buttons linked to it show its state and run it.

#include <QList>
#include <QPointer>
#include <QString>

#include "platform/ui/Component.h"
#include "platform/ui/Event.h"
#include "platform/ui/Keys.h"

class TActionList;

class TAction : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
 public:
  // A parent that is an action list also becomes the action's list.
  explicit TAction(QObject* parent = nullptr);
  ~TAction() override;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& c);
  QString Hint() const { return hint_; }
  void SetHint(const QString& h);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int i);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut s);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Checked() const { return checked_; }
  void SetChecked(bool c);

  TActionList* ActionList() const;
  void SetActionList(TActionList* l);

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  // Runs the update handler, then the execute handler when the action is enabled; true when an
  // execute handler ran.
  virtual bool Execute();
  // Runs the update handler; true when there is one.
  virtual bool Update();

  static const QList<QPointer<TAction>>& AllActions();

 signals:
  void Changed();

private:
  friend class TActionList;
  QString caption_, hint_;
  int imageIndex_ = -1;
  TShortCut shortCut_ = 0;
  bool enabled_ = true, visible_ = true, checked_ = false;
  QPointer<TActionList> list_;
};
