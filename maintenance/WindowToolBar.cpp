#include "maintenance/WindowToolBar.h"

#include <utility>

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

// The initial of the caption's first syllable in pinyin, else of the second, else the English
// command's letter. Alt+Z and Alt+F reach the top panel's 账套 and 负责人 and are not given here.
QKeySequence WindowAltKey(const QString& caption) {
  static const std::pair<const char16_t*, char> letters[] = {
      {u"查看", 'C'},     {u"新建", 'X'},       {u"编辑", 'B'}, {u"删除", 'D'},   {u"刷新", 'R'},
      {u"历史", 'L'},     {u"导出", 'E'},       {u"打印", 'Y'}, {u"导入", 'I'},   {u"移交", 'J'},
      {u"负责情况", 'Q'}, {u"设置负责人", 'S'}, {u"关闭", 'G'}, {u"本账套", 'B'}, {u"全部账套", 'Q'},
      {u"选定账套", 'X'}, {u"按负责人", 'A'},   {u"撤销", 'C'},
  };
  for (const auto& [text, letter] : letters)
    if (caption == QString::fromUtf16(text)) return QKeySequence(Qt::ALT | Qt::Key(letter));
  return {};
}

TToolButton* AddToolButton(TToolBar* bar, const QString& name, const QString& caption, int image,
                           TNotifyEvent onClick) {
  auto* b = new TToolButton(bar);
  b->SetName(name);
  b->SetCaption(caption);
  b->SetImageIndex(image);
  b->SetAccelerator(WindowAltKey(caption));
  if (onClick) b->OnClick = onClick;
  return b;
}
