#pragma once
// A tool bar: tool buttons side by side in creation order, of ButtonWidth × ButtonHeight (separators
// keep their own width), captions under the images when ShowCaptions is on.

#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Control.h"
#include "platform/ui/ImageList.h"

class TToolButton;

enum TEdgeBorder { ebLeft = 1, ebTop = 2, ebRight = 4, ebBottom = 8 };
using TEdgeBorders = int;

class TToolBar : public QWidget, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
  Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
  Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
  Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE SetShowCaptions)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
 public:
  explicit TToolBar(QWidget* parent = nullptr);
  ~TToolBar() override;
  int ButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(int h);
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int w);
  bool Flat() const { return flat_; }
  void SetFlat(bool f);
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool s);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool a);
  TEdgeBorders EdgeBorders() const { return edges_; }
  void SetEdgeBorders(TEdgeBorders e);
  TImageList* Images() const { return images_.data(); }
  void SetImages(TImageList* i);

  int ButtonCount() const;
  TToolButton* Buttons(int i) const;
  // Places the buttons; runs whenever a button or a setting changes.
  void ArrangeButtons();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class TToolButton;
  void AddButton(TToolButton* b);
  QList<QPointer<TToolButton>> buttons_;
  int buttonHeight_ = 22, buttonWidth_ = 23;
  bool flat_ = false, showCaptions_ = false, autoSize_ = false, arranging_ = false;
  TEdgeBorders edges_ = ebTop;
  QPointer<TImageList> images_;
};
