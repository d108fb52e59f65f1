#include "maintenance/WindowToolBar.h"

#include "platform/ui/ImageList.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"

TToolBar* MakeWindowToolBar(QWidget* parent, TImageList* images, int buttonWidth) {
  auto* bar = new TToolBar(parent);
  bar->SetName("ToolBar1");
  bar->SetAlign(alTop);
  bar->SetAutoSize(true);
  bar->SetButtonHeight(54);
  bar->SetButtonWidth(buttonWidth);
  bar->SetEdgeBorders(ebBottom);
  bar->SetFlat(true);
  bar->SetShowCaptions(true);
  bar->SetImages(images);
  return bar;
}

TToolButton* AddToolButton(TToolBar* bar, const QString& name, const QString& caption, int image,
                           TNotifyEvent onClick) {
  auto* b = new TToolButton(bar);
  b->SetName(name);
  b->SetCaption(caption);
  b->SetImageIndex(image);
  if (onClick) b->OnClick = onClick;
  return b;
}
