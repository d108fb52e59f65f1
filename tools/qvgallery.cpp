// Shows one form with each control of the UI layer, for a person to check the pictures and the
// Chinese text. --screenshot FILE renders it offscreen to a PNG; --write-map-tools FILE writes the
// dialog's tool bitmap.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QPainter>
#include <QPixmap>

#include "tools/GalleryUserCombo.h"
#include "controls/qvComboBoxValueEn.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bevel.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/Image.h"
#include "platform/ui/Images.h"
#include "platform/ui/Label.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Panel.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "platform/ui/TreeView.h"
#include "services/ui/qvComboBook.h"
#include "services/ui/qvComboBoxValue.h"
#include "services/ui/qvkDateTimePicker.h"

namespace {

// The tool images with their indexes, as one picture.
class ImageStrip : public QWidget {
 public:
  // Both lists are kept as plain pointers and are not deleted here, so they must live as long as
  // the strip can be painted.
  ImageStrip(QWidget* parent, TImageList* tools, TImageList* tree) : QWidget(parent), tools_(tools), tree_(tree) {}

 protected:
  // Lays the tool images out row by row in 52-pixel cells, eleven to a row, then the tree images
  // in one line below. Image 13, for example, has column 13 % 11 = 2 and row 13 / 11 = 1, so its
  // cell starts at (104, 52).
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    const int cellW = 52, cellH = 52, perRow = 11;
    for (int i = 0; i < tools_->Count(); ++i) {
      int x = (i % perRow) * cellW, y = (i / perRow) * cellH;
      p.setPen(QColor(0xD0, 0xD4, 0xDA));
      p.drawRect(x, y, cellW - 2, cellH - 2);
      // Centred in the 50-pixel frame: an image 36 wide starts (50 - 36) / 2 = 7 pixels in. One 34
      // high ends at y + 36, where the text band begins.
      tools_->Draw(p, x + (cellW - 2 - tools_->Width()) / 2, y + 2, i);
      // Back to black for the text; the grey pen is set again for the next cell's frame.
      p.setPen(Qt::black);
      p.drawText(QRect(x, y + 36, cellW - 2, 14), Qt::AlignCenter, QStringLiteral("%1 %2").arg(i).arg(ToolImageName(i)));
    }
    // Starts at 160, below three rows of tools. That leaves room for 33 tool images; a fourth row
    // would be drawn over the tree images.
    int y = 3 * cellH + 4;
    for (int i = 0; i < tree_->Count(); ++i) {
      tree_->Draw(p, 4 + i * 60, y, i);
      // The number starts 2 pixels after a 20-pixel image (4 + 20 + 2 = 26) and its box ends at
      // 60, before the next image at 64.
      p.drawText(QRect(26 + i * 60, y, 34, 20), Qt::AlignVCenter | Qt::AlignLeft, QString::number(i));
    }
  }

 private:
  TImageList *tools_, *tree_;
};

// The constructor builds the whole form. It relies on main having created the application and
// registered the account set provider before.
class TGalleryForm : public TForm {
 public:
  TGalleryForm() {
    SetName("GalleryForm");
    SetCaption("控件一览 — qvgallery");
    setFont(VclFont("宋体", -13));
    // The navigation panel takes 169 of this width and leaves 956 for the client panel, whose
    // group boxes end at 940 (10 + 930 and 630 + 310).
    SetClientWidth(1125);
    SetClientHeight(640);
    auto* images = ToolImages(this);
    auto* treeImages = TreeImages(this);
    auto* actions = new TActionList(this);
    // Creates an action in the list and returns it for a tool button. It captures the
    // constructor's locals by reference, so it must not be kept beyond the constructor.
    auto act = [&](const QString& name, const QString& caption, int image, int sc) {
      auto* a = new TAction(actions);
      a->SetName(name);
      a->SetCaption(caption);
      a->SetImageIndex(image);
      a->SetShortCut(sc);
      // An empty handler: triggering an action of the gallery changes nothing.
      a->OnExecute = TNotifyEvent(this, [](QObject*) {});
      return a;
    };

    auto* bar = new TToolBar(this);
    bar->SetName("ToolBar1");
    bar->SetImages(images);
    bar->SetButtonHeight(54);
    bar->SetButtonWidth(43);
    bar->SetEdgeBorders(ebBottom);
    bar->SetFlat(true);
    bar->SetShowCaptions(true);
    bar->SetAutoSize(true);
    struct B {
      const char* name;
      const char* caption;
      int image;
      int sc;
    };
    // A row without a name stands for a separator; the other rows become one action and one button
    // each.
    const B buttons[] = {{"acOpen", "查看", 17, VK_RETURN}, {nullptr, nullptr, 0, 0}, {"acAdd", "新建", 15, VK_INSERT},
                         {"acEdit", "编辑", 8, 0},           {"acDel", "删除", 0, VK_DELETE}, {nullptr, nullptr, 0, 0},
                         {"acRefresh", "刷新", 20, VK_F5},   {"actExcel", "导出", 9, 0},     {"actPrint", "打印", 19, 0},
                         {nullptr, nullptr, 0, 0},           {"acClose", "关闭", 3, 0}};
    for (const B& b : buttons) {
      auto* tb = new TToolButton(bar);
      // Tested before act is called, because a separator row has neither name nor caption to give
      // to an action.
      if (!b.name) {
        tb->SetStyle(tbsSeparator);
        continue;
      }
      tb->SetAction(act(b.name, b.caption, b.image, b.sc));
    }
    // Finds the action by the name act gave it, so this has to follow the loop, and the table must
    // keep its acEdit row: the result is used without a null test. It puts one disabled button
    // into the picture.
    FindComponentAs<TAction>(this, "acEdit")->SetEnabled(false);

    auto* strip = new TPanel(this);
    strip->SetName("Panel2");
    strip->SetBevelOuter(bvNone);
    strip->SetHeight(42);
    strip->SetAlign(alTop);
    auto* lbl = new TLabel(strip);
    lbl->SetCaption("账套");
    lbl->SetBounds(18, 14, 24, 13);
    auto* book = new TqvComboBook(strip);
    book->SetName("cbztbh");
    book->SetBounds(57, 10, 190, 20);
    book->SetMultiSelect(true);
    book->SetShowEditButton(true);
    // Refers to the numbers of two account sets from the provider that main registers.
    book->SetComboValue("1,3");

    auto* nav = new TPanel(this);
    nav->SetName("Panel1");
    nav->SetCaption("导航栏");
    nav->SetBevelOuter(bvNone);
    nav->SetWidth(169);
    nav->SetAlign(alLeft);
    auto* head = new TPanel(nav);
    head->SetBevelOuter(bvNone);
    // Follows the toolbar's height, so it is read after the buttons have been added.
    head->SetHeight(bar->Height() - 2);
    head->SetAlign(alTop);
    auto* title = new TLabel(head);
    title->SetCaption("【账套负责人维护】");
    title->SetBounds(16, head->Height() - 20, 140, 13);
    title->SetAnchors(akLeft | akBottom);
    auto* tree = new TTreeView(nav);
    tree->SetName("tvYwlb");
    tree->SetImages(treeImages);
    tree->SetIndent(23);
    tree->SetShowRoot(false);
    tree->SetAlign(alClient);
    TTreeNode* cat = tree->Items()->AddChild(nullptr, "基础设置");
    cat->SetImageIndex(1);
    cat->SetSelectedIndex(1);
    TTreeNode* mod = tree->Items()->AddChild(cat, "账套负责人维护");
    // Different images for the normal and the selected state: once this node is selected below it
    // uses image 3, while its neighbour stays at 2.
    mod->SetImageIndex(2);
    mod->SetSelectedIndex(3);
    TTreeNode* other = tree->Items()->AddChild(cat, "其他模块");
    other->SetImageIndex(2);
    other->SetSelectedIndex(3);
    tree->FullExpand();
    tree->SetSelected(mod);

    auto* client = new TPanel(this);
    client->SetBevelOuter(bvNone);
    client->SetColor(clWindow);
    client->SetAlign(alClient);

    auto* g1 = new TGroupBox(client);
    g1->SetCaption("编辑框");
    g1->SetBounds(10, 8, 300, 186);
    // Puts a caption to the left of a field. The label spans 8 to 72, which leaves 8 pixels before
    // the fields at 80. AutoSize is off so that the fixed width holds and right alignment has an
    // effect.
    auto row = [](QWidget* parent, int top, const QString& caption) {
      auto* l = new TLabel(parent);
      l->SetCaption(caption);
      l->SetAutoSize(false);
      l->SetAlignment(taRightJustify);
      l->SetBounds(8, top + 3, 64, 16);
    };
    row(g1, 24, "＊负责人");
    auto* edit = new TEdit(g1);
    edit->SetBounds(80, 24, 200, 21);
    edit->SetText("张三");
    row(g1, 52, "金额");
    auto* money = new TCurrencyEdit(g1);
    money->SetBounds(80, 52, 200, 20);
    money->SetValue(1234567.5);
    row(g1, 80, "只读");
    auto* ro = new TEdit(g1);
    ro->SetBounds(80, 80, 200, 21);
    ro->SetText("只读的编辑框");
    ro->SetReadOnly(true);
    ro->SetColor(0xF0F0F0);
    row(g1, 108, "备注");
    auto* memo = new TMemo(g1);
    memo->SetBounds(80, 108, 200, 66);
    memo->SetText("多行文本：账套负责人\n第二行 Line 2");

    auto* g2 = new TGroupBox(client);
    g2->SetCaption("下拉框与日期");
    g2->SetBounds(320, 8, 300, 186);
    row(g2, 24, "负责人");
    auto* person = new TqvComboBoxValue(g2);
    person->SetStyle(csDropDownList);
    person->SetBounds(80, 24, 200, 20);
    person->AddItemValue("系统管理员", "admin");
    person->AddItemValue("张三", "zhangs");
    // Selects by the stored value, not by the caption, so the value must be one of those added
    // above.
    person->SetCurrentValue("zhangs");
    row(g2, 52, "条件");
    auto* combo = new TComboBox(g2);
    combo->SetBounds(80, 52, 200, 20);
    for (const char* s : {"等于", "不等于", "包含"}) combo->Items()->Add(s);
    // Zero-based: 2 is the last of the three conditions.
    combo->SetItemIndex(2);
    row(g2, 80, "日期");
    auto* date = new TDateTimePicker(g2);
    date->SetBounds(80, 80, 200, 21);
    date->SetShowCheckbox(true);
    date->SetDateTime(45000);
    row(g2, 108, "业务日期");
    auto* qdate = new TqvkDateTimePicker(g2);
    qdate->SetBounds(80, 108, 200, 21);
    qdate->SetDateValue(Variant::FromDate(45291));
    row(g2, 136, "空日期");
    auto* blank = new TqvkDateTimePicker(g2);
    blank->SetBounds(80, 136, 200, 21);
    blank->SetShowCheckbox(true);
    // Null instead of a date, to show the picker's empty state beside the filled ones.
    blank->SetDateValue(Variant::Null());

    auto* g3 = new TGroupBox(client);
    g3->SetCaption("按钮、标签、图片");
    g3->SetBounds(630, 8, 310, 186);
    auto* ok = new TBitBtn(g3);
    ok->SetCaption("确定");
    // Half of the 36 × 34 tool image, so the aspect ratio is kept exactly.
    ok->SetGlyph(ToolImage(tiOk).scaled(18, 17, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ok->SetBounds(12, 24, 85, 25);
    auto* cancel = new TBitBtn(g3);
    cancel->SetCaption("取消");
    cancel->SetGlyph(ToolImage(tiDelete).scaled(18, 17, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    cancel->SetBounds(104, 24, 85, 25);
    auto* add = new TButton(g3);
    add->SetCaption("新增筛选项");
    add->SetBounds(196, 24, 100, 25);
    auto* speed = new TSpeedButton(g3);
    speed->SetGlyph(ToolImage(tiFind).scaled(18, 17, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    speed->SetFlat(true);
    speed->SetBounds(12, 58, 25, 25);
    auto* bold = new TLabel(g3);
    bold->SetCaption("账套负责人－查看");
    bold->SetFont(VclFont("宋体", -13, true));
    bold->SetBounds(48, 63, 160, 16);
    auto* line = new TLabel(g3);
    // With AutoSize off, the label without text keeps its height of 1 and its background colour
    // serves as a ruled line.
    line->SetAutoSize(false);
    line->SetColor(clMedGray);
    line->SetBounds(12, 92, 284, 1);
    auto* bevel = new TBevel(g3);
    bevel->SetShape(bsBottomLine);
    bevel->SetBounds(12, 98, 284, 4);
    auto* img = new TImage(g3);
    img->SetPicture(MapToolsBitmap());
    img->SetBounds(12, 112, 48, 47);
    auto* imgLabel = new TLabel(g3);
    imgLabel->SetCaption("MAP_TOOLS 48 × 47");
    imgLabel->SetBounds(70, 130, 160, 16);

    auto* g4 = new TGroupBox(client);
    g4->SetCaption("工具图片 (36 × 34) 与树图片 (20 × 20)");
    g4->SetBounds(10, 200, 930, 220);
    auto* stripImages = new ImageStrip(g4, images, treeImages);
    // Must hold what paintEvent draws: eleven cells need 572 pixels of width, and the tree images
    // reach down to 160 + 20 = 180 of the 190.
    stripImages->setGeometry(10, 22, 910, 190);

    auto* g5 = new TGroupBox(client);
    g5->SetCaption("可搜索的下拉框（演示用户）");
    g5->SetBounds(10, 426, 930, 56);
    row(g5, 24, "负责人");
    // The result can be used at once, since a combo comes back even when loading fails. This call
    // may open or create the default store, so building the form can touch data.
    MakeGalleryUserCombo(g5)->SetBounds(80, 24, 240, 20);
    // Comes last, when all the controls exist.
    DoCreate();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* shot = nullptr;
  const char* mapTools = nullptr;
  for (int i = 1; i < argc; ++i) {
    // The value is consumed together with its option. An option at the end without a value is
    // ignored, as are unknown words; of a repeated option the last one counts.
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) shot = argv[++i];
    else if (std::strcmp(argv[i], "--write-map-tools") == 0 && i + 1 < argc) mapTools = argv[++i];
  }
  // Has to happen before the application object is constructed, because Qt chooses its platform
  // plugin there. A platform already set in the environment is kept.
  if ((shot || mapTools) && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication app(argc, argv);
  // Done before the form is built, so a run with only this option opens no store. With
  // --screenshot as well, the run goes on.
  if (mapTools) {
    if (!DrawMapTools().save(QString::fromLocal8Bit(mapTools), "PNG")) {
      std::fprintf(stderr, "qvgallery: cannot write %s\n", mapTools);
      return 1;
    }
    if (!shot) return 0;
  }
  // Must be registered before the form is constructed, because the form's constructor already sets
  // the account combo to 1 and 3.
  SetAccountSetProvider([](int, const QString&) {
    return std::vector<TAccountSet>{{"1", "华夏成长基金"}, {"2", "南方稳健"}, {"3", "华夏回报"}, {"12", "博时价值"}};
  });
  // Declared after app, so it is destroyed first, while the application object still exists.
  TGalleryForm form;
  app.SetMainForm(&form);
  form.show();
  if (shot) {
    // Lets the pending layout and paint events run before the form is grabbed, as the event loop
    // is not started on this path.
    app.processEvents();
    if (!form.grab().save(QString::fromLocal8Bit(shot), "PNG")) {
      std::fprintf(stderr, "qvgallery: cannot write %s\n", shot);
      return 1;
    }
    return 0;
  }
  return app.exec();
}
