/*
 * Draws the tool and tree pictures with QPainter. Render() prepares a transparent canvas and hands
 * its painter to Draw() or DrawTree(), which pick a picture by index and compose it from the small
 * shape helpers. ToolImages() and TreeImages() put the results in image lists, the first on
 * demand, the second at once. Helpers leave their pen and brush set on the painter, so each step
 * sets what it needs, and later shapes cover earlier ones.
 */
#include "platform/ui/Images.h"

#include <functional>

#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/ImageList.h"

namespace {

// Canvas size of the tool images. ToolImages() gives the same size to its list, so fitting finds
// nothing to scale.
constexpr int kW = 36, kH = 34;

const QColor kInk(0x33, 0x3B, 0x48), kPaper(0xFF, 0xFF, 0xFF), kPaperEdge(0x7A, 0x86, 0x99), kRed(0xD9, 0x3A, 0x32),
    kGreen(0x2E, 0x9D, 0x4A), kBlue(0x2F, 0x6F, 0xC7), kYellow(0xF2, 0xB8, 0x2E), kGray(0x9A, 0xA3, 0xAF),
    kOrange(0xE8, 0x7B, 0x1E);

QPen Pen(const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A sheet of paper with a folded corner.
void Doc(QPainter& p, QRectF r) {
  QPainterPath path;
  // The fold takes 30% of the width: 5.4 pixels on an 18-wide sheet.
  double f = r.width() * 0.3;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - f, r.top());
  path.lineTo(r.right(), r.top() + f);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(Pen(kPaperEdge, 1.2));
  p.setBrush(kPaper);
  p.drawPath(path);
  p.setBrush(QColor(0xDD, 0xE3, 0xEA));
  QPainterPath fold;
  fold.moveTo(r.right() - f, r.top());
  fold.lineTo(r.right() - f, r.top() + f);
  fold.lineTo(r.right(), r.top() + f);
  fold.closeSubpath();
  p.drawPath(fold);
  p.setPen(Pen(QColor(0xB8, 0xC2, 0xCF), 1.2));
  // Text lines start 3 below the fold and stop short of the bottom margin. A 26-high sheet at top
  // 3 with f = 5.4 gets four, at y = 11.4, 15.4, 19.4 and 23.4.
  for (double y = r.top() + f + 3; y < r.bottom() - 3; y += 4) p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void Cross(QPainter& p, QPointF c, double s, const QColor& col, double w = 3.2) {
  // s is half the side, so s = 6 spans 12 pixels each way around c.
  p.setPen(Pen(col, w));
  p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
  p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
}

void Check(QPainter& p, QPointF c, double s, const QColor& col, double w = 3.4) {
  p.setPen(Pen(col, w));
  // drawPath() also fills open paths, so a brush left by Badge() would colour the inside of the
  // tick.
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  // From the left end down to the low point, then up to the right. With c = (18, 17) and s = 8 the
  // points are (10, 17), (15.2, 22.6) and (26, 10.6).
  path.moveTo(c + QPointF(-s, 0));
  path.lineTo(c + QPointF(-s * 0.35, s * 0.7));
  path.lineTo(c + QPointF(s, -s * 0.8));
  p.drawPath(path);
}

void Badge(QPainter& p, QPointF c, double r, const QColor& col) {
  p.setPen(Pen(col.darker(130), 1));
  p.setBrush(col);
  p.drawEllipse(c, r, r);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& col, double w = 3) {
  p.setPen(Pen(col, w));
  p.drawLine(from, to);
  // The line runs from the tip back to the tail. setLength() and setAngle() keep its first point,
  // so both 6-pixel barbs stay fixed to the tip, 35 degrees either side of the shaft.
  QLineF l(to, from);
  QLineF a = l, b = l;
  a.setLength(6);
  b.setLength(6);
  a.setAngle(l.angle() + 35);
  b.setAngle(l.angle() - 35);
  p.drawLine(a);
  p.drawLine(b);
}

void Magnifier(QPainter& p, QPointF c, double r) {
  p.setPen(Pen(kInk, 3));
  // An offset of 0.7 r on both axes is about r from the centre, so the handle starts at the rim.
  // The lens comes afterwards and covers the handle's inner end.
  p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.7, r * 1.7));
  p.setPen(Pen(kBlue.darker(120), 2));
  p.setBrush(QColor(0xCF, 0xE4, 0xFA));
  p.drawEllipse(c, r, r);
}

void Person(QPainter& p, QPointF c, double s, const QColor& col) {
  p.setPen(Pen(col.darker(140), 1));
  p.setBrush(col);
  // Sizes scale with s. For c = (18, 17) and s = 16 the head is centred at y = 8.2 with radius
  // 6.08 and the body runs from y = 15.4 to 29.8, which leaves a narrow gap as the neck.
  p.drawEllipse(c + QPointF(0, -s * 0.55), s * 0.38, s * 0.38);
  QPainterPath body;
  body.addRoundedRect(QRectF(c.x() - s * 0.6, c.y() - s * 0.1, s * 1.2, s * 0.9), s * 0.4, s * 0.4);
  p.drawPath(body);
}

void Padlock(QPainter& p, bool open) {
  p.setPen(Pen(kInk, 3));
  p.setBrush(Qt::NoBrush);
  QRectF shackle(11, 4, 14, 16);
  // drawArc() takes sixteenths of a degree, so 180 * 16 is the upper half of the ellipse. The open
  // shackle is the same arc moved 6 right and 2 up.
  if (open) p.drawArc(shackle.translated(6, -2), 0, 180 * 16);
  else p.drawArc(shackle, 0, 180 * 16);
  p.setPen(Pen(kOrange.darker(130), 1));
  p.setBrush(kYellow);
  p.drawRoundedRect(QRectF(8, 14, 20, 16), 3, 3);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(18, 21), 2, 2);
}

void Draw(QPainter& p, int index) {
  // The common sheet ends at x = 26 of 36, which leaves room on the right for a mark that overlaps
  // its edge.
  const QRectF page(8, 3, 18, 26);
  switch (index) {
    case tiDelete:
      Doc(p, page);
      Cross(p, QPointF(24, 23), 6, kRed);
      break;
    case tiVerify:
      Badge(p, QPointF(18, 17), 12, QColor(0xE3, 0xF4, 0xE6));
      Check(p, QPointF(18, 17), 8, kGreen);
      break;
    case tiUnVerify:
      Badge(p, QPointF(18, 17), 12, QColor(0xFB, 0xE4, 0xE2));
      Check(p, QPointF(17, 17), 7, kGray);
      p.setPen(Pen(kRed, 3));
      // Drawn last so that the red stroke crosses the grey tick.
      p.drawLine(QPointF(9, 26), QPointF(27, 8));
      break;
    case tiClose: {
      p.setPen(Pen(kInk, 1.2));
      p.setBrush(QColor(0xC8, 0x8B, 0x4A));
      p.drawRect(QRectF(6, 3, 16, 28));
      p.setBrush(kYellow);
      p.drawEllipse(QPointF(18, 18), 1.6, 1.6);
      Arrow(p, QPointF(20, 17), QPointF(33, 17), kRed, 3.2);
      break;
    }
    case tiSave:
      p.setPen(Pen(kInk, 1.2));
      p.setBrush(kBlue);
      p.drawRoundedRect(QRectF(6, 4, 24, 26), 2, 2);
      p.setBrush(kPaper);
      p.drawRect(QRectF(10, 4, 16, 10));
      p.setBrush(kGray);
      p.drawRect(QRectF(11, 20, 14, 10));
      break;
    case tiUndo: {
      p.setPen(Pen(kBlue, 3.2));
      p.setBrush(Qt::NoBrush);
      // Angles count anticlockwise from three o'clock. The arc starts at the bottom (-90) and
      // sweeps 250 degrees through the right and the top to 160, at the upper left, where the
      // arrow head follows.
      p.drawArc(QRectF(9, 8, 20, 18), -90 * 16, 250 * 16);
      Arrow(p, QPointF(14, 10), QPointF(8, 15), kBlue, 3.2);
      break;
    }
    case tiCopy:
      Doc(p, QRectF(5, 3, 16, 22));
      // The second sheet lies 9 right and 6 down and hides part of the first.
      Doc(p, QRectF(14, 9, 16, 22));
      break;
    case tiPaste:
      p.setPen(Pen(kInk, 1.2));
      p.setBrush(QColor(0xC8, 0x8B, 0x4A));
      p.drawRoundedRect(QRectF(6, 5, 20, 26), 2, 2);
      p.setBrush(kGray);
      p.drawRect(QRectF(11, 3, 10, 5));
      Doc(p, QRectF(15, 12, 15, 19));
      break;
    // The braces give tip a scope of its own; without them the later case labels would jump past
    // its initialisation, which C++ rejects.
    case tiEdit: {
      Doc(p, page);
      p.save();
      // The pencil is described upright around the origin, then turned 45 degrees clockwise about
      // (22, 18). Its point (0, 11) lands near (14.2, 25.8), at the lower left.
      p.translate(22, 18);
      p.rotate(45);
      p.setPen(Pen(kInk, 1));
      p.setBrush(kYellow);
      p.drawRect(QRectF(-3, -12, 6, 18));
      p.setBrush(kRed);
      p.drawRect(QRectF(-3, -14, 6, 3));
      QPainterPath tip;
      tip.moveTo(-3, 6);
      tip.lineTo(3, 6);
      tip.lineTo(0, 11);
      tip.closeSubpath();
      p.setBrush(QColor(0xF3, 0xD9, 0xB1));
      p.drawPath(tip);
      p.restore();
      break;
    }
    case tiExport: {
      p.setPen(Pen(kGreen.darker(130), 1.2));
      p.setBrush(QColor(0xE6, 0xF4, 0xEA));
      p.drawRect(QRectF(4, 4, 20, 24));
      p.setPen(Pen(kGreen, 1));
      // Gives rows at y = 10, 16 and 22; 28 is the frame's own bottom edge.
      for (int y = 10; y < 28; y += 6) p.drawLine(4, y, 24, y);
      p.drawLine(12, 4, 12, 28);
      Arrow(p, QPointF(17, 22), QPointF(33, 22), kGreen.darker(110), 3.2);
      break;
    }
    case tiImport:
      Doc(p, QRectF(14, 3, 18, 26));
      Arrow(p, QPointF(3, 17), QPointF(21, 17), kBlue, 3.2);
      break;
    case tiFind:
      Magnifier(p, QPointF(15, 14), 8);
      break;
    case tiFilter: {
      QPainterPath f;
      f.moveTo(5, 5);
      f.lineTo(31, 5);
      f.lineTo(21, 17);
      f.lineTo(21, 29);
      f.lineTo(15, 25);
      f.lineTo(15, 17);
      f.closeSubpath();
      p.setPen(Pen(kBlue.darker(130), 1.2));
      p.setBrush(QColor(0x8F, 0xBF, 0xF0));
      p.drawPath(f);
      break;
    }
    case tiFirst:
    case tiPrior:
    case tiNext:
    case tiLast: {
      // The four navigation pictures share one triangle. This flag picks its direction, and the
      // tip ends at x = 10 or x = 26.
      bool left = index == tiFirst || index == tiPrior;
      QPainterPath t;
      double cx = 18;
      if (left) {
        t.moveTo(cx + 6, 7);
        t.lineTo(cx + 6, 27);
        t.lineTo(cx - 8, 17);
      } else {
        t.moveTo(cx - 6, 7);
        t.lineTo(cx - 6, 27);
        t.lineTo(cx + 8, 17);
      }
      t.closeSubpath();
      p.setPen(Pen(kBlue.darker(130), 1));
      p.setBrush(kBlue);
      p.drawPath(t);
      // The bar separates first and last from prior and next. It touches the tip: 7 to 10 on the
      // left, 26 to 29 on the right.
      if (index == tiFirst) p.fillRect(QRectF(7, 7, 3, 20), kBlue.darker(130));
      if (index == tiLast) p.fillRect(QRectF(26, 7, 3, 20), kBlue.darker(130));
      break;
    }
    case tiNew: {
      Doc(p, page);
      Badge(p, QPointF(25, 24), 7, kGreen);
      p.setPen(Pen(kPaper, 2.6));
      p.drawLine(QPointF(25, 20), QPointF(25, 28));
      p.drawLine(QPointF(21, 24), QPointF(29, 24));
      break;
    }
    case tiView:
      Doc(p, QRectF(5, 3, 18, 26));
      Magnifier(p, QPointF(21, 17), 6.5);
      break;
    case tiPrint:
      p.setPen(Pen(kInk, 1.2));
      p.setBrush(kPaper);
      p.drawRect(QRectF(10, 3, 16, 10));
      p.setBrush(QColor(0x8A, 0x93, 0xA0));
      p.drawRoundedRect(QRectF(4, 12, 28, 12), 2, 2);
      p.setBrush(kPaper);
      p.drawRect(QRectF(10, 20, 16, 11));
      p.setBrush(kGreen);
      p.drawEllipse(QPointF(28, 16), 1.4, 1.4);
      break;
    case tiRefresh: {
      p.setBrush(Qt::NoBrush);
      p.setPen(Pen(kGreen, 3.2));
      QRectF ring(8, 6, 20, 22);
      // Two arcs of 150 degrees, from 20 to 170 and from 200 to 350, leave two gaps of 30 degrees
      // for the arrow heads.
      p.drawArc(ring, 20 * 16, 150 * 16);
      p.drawArc(ring, 200 * 16, 150 * 16);
      Arrow(p, QPointF(12, 7.5), QPointF(8.5, 13), kGreen, 3.2);
      Arrow(p, QPointF(24, 26.5), QPointF(27.5, 21), kGreen, 3.2);
      break;
    }
    case tiHelp: {
      Badge(p, QPointF(18, 17), 12, kBlue);
      QFont f("DejaVu Sans");
      // A size in pixels keeps the glyph inside the badge whatever the screen's resolution; a
      // point size would vary with it.
      f.setPixelSize(18);
      f.setBold(true);
      p.setFont(f);
      p.setPen(kPaper);
      p.drawText(QRectF(6, 5, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    case tiSettings: {
      p.setPen(Pen(kInk, 1));
      p.setBrush(kGray);
      p.save();
      p.translate(18, 17);
      // Eight teeth at steps of 45 degrees make a full turn. Each reaches from 13 to 7 pixels from
      // the centre, so the disc of radius 9 drawn next hides the inner ends.
      for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-2.5, -13, 5, 6));
        p.rotate(45);
      }
      // The discs below use canvas coordinates, so the moved origin has to be undone first.
      p.restore();
      p.drawEllipse(QPointF(18, 17), 9, 9);
      p.setBrush(kPaper);
      p.drawEllipse(QPointF(18, 17), 3.5, 3.5);
      break;
    }
    case tiUser:
      Person(p, QPointF(18, 17), 16, kBlue);
      break;
    case tiUsers:
      // The grey figure comes first and so stands behind the blue one.
      Person(p, QPointF(13, 17), 13, kGray);
      Person(p, QPointF(22, 19), 14, kBlue);
      break;
    case tiLock:
      Padlock(p, false);
      break;
    case tiUnlock:
      Padlock(p, true);
      break;
    case tiCalendar: {
      p.setPen(Pen(kInk, 1.2));
      p.setBrush(kPaper);
      p.drawRect(QRectF(5, 6, 26, 24));
      // The inset of 0.6 is half the 1.2 pen, so the red band starts inside the frame's left and
      // top lines.
      p.fillRect(QRectF(5.6, 6.6, 25, 6), kRed);
      p.setPen(Pen(kGray, 1));
      // Three rows of four day cells, at x = 8, 14, 20, 26 and y = 15, 20, 25.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) p.drawRect(QRectF(8 + c * 6, 15 + r * 5, 3, 3));
      break;
    }
    case tiChart:
      p.setPen(Pen(kInk, 1.5));
      p.drawLine(5, 30, 32, 30);
      p.drawLine(5, 4, 5, 30);
      // Every bar has y plus height equal to 30, the base line; keep that sum when changing a
      // height.
      p.fillRect(QRectF(8, 18, 5, 12), kBlue);
      p.fillRect(QRectF(16, 10, 5, 20), kGreen);
      p.fillRect(QRectF(24, 22, 5, 8), kOrange);
      break;
    case tiFolder: {
      p.setPen(Pen(kOrange.darker(140), 1.2));
      p.setBrush(kYellow.darker(105));
      p.drawRoundedRect(QRectF(4, 8, 28, 21), 2, 2);
      p.setBrush(kYellow);
      p.drawRect(QRectF(4, 6, 11, 4));
      break;
    }
    case tiOk:
      Badge(p, QPointF(18, 17), 12, kGreen);
      Check(p, QPointF(18, 17), 7, kPaper);
      break;
    // An unknown index draws nothing, so the caller gets a fully transparent picture and no error.
    default:
      break;
  }
}

void DrawTree(QPainter& p, int index) {
  switch (index) {
    case trRoot:
      p.setPen(Pen(kBlue.darker(130), 1));
      p.setBrush(kBlue);
      p.drawRoundedRect(QRectF(3, 3, 14, 14), 3, 3);
      break;
    case trCategory:
      p.setPen(Pen(kOrange.darker(140), 1));
      p.setBrush(kYellow.darker(105));
      p.drawRoundedRect(QRectF(2, 5, 16, 12), 1.5, 1.5);
      p.setBrush(kYellow);
      p.drawRect(QRectF(2, 3.5, 7, 3));
      break;
    case trModule:
    case trModuleSelected: {
      // Both module pictures share the sheet; the selected one changes its colours and adds a
      // green tick.
      bool sel = index == trModuleSelected;
      p.setPen(Pen(sel ? kBlue.darker(140) : kPaperEdge, 1));
      p.setBrush(sel ? QColor(0xCF, 0xE4, 0xFA) : kPaper);
      p.drawRect(QRectF(4, 2, 12, 16));
      p.setPen(Pen(sel ? kBlue : QColor(0xB8, 0xC2, 0xCF), 1.2));
      // Three lines, at y = 6, 9 and 12; the next step, 15, is past the limit.
      for (int y = 6; y <= 14; y += 3) p.drawLine(QPointF(6.5, y), QPointF(13.5, y));
      if (sel) {
        p.setPen(Pen(kGreen, 2));
        p.drawLine(QPointF(12, 15), QPointF(14, 17));
        p.drawLine(QPointF(14, 17), QPointF(18, 11));
      }
      break;
    }
    default:
      break;
  }
}

QPixmap Render(int w, int h, const std::function<void(QPainter&)>& f) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be cleared before anything is painted.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  f(p);
  // Painting has to be finished before the image is read for the conversion.
  p.end();
  return QPixmap::fromImage(img);
}

}  // namespace

QPixmap ToolImage(int index) {
  return Render(kW, kH, [index](QPainter& p) { Draw(p, index); });
}

QPixmap TreeImage(int index) {
  return Render(20, 20, [index](QPainter& p) { DrawTree(p, index); });
}

QString ToolImageName(int index) {
  // The order must match TToolImage, whose values do not follow the logical order: "新建" is 15,
  // between "上一条" (14) and "下一条" (16). The bytes are read as UTF-8, so the compiler must store the
  // literals that way.
  static const char* names[tiToolImageCount] = {
      "删除", "复核", "取消复核", "关闭", "保存", "撤销", "复制", "粘贴", "编辑", "导出", "导入",
      "查找", "筛选", "首条", "上一条", "新建", "下一条", "查看", "末条", "打印", "刷新", "帮助",
      "设置", "用户", "用户组", "锁定", "解锁", "日历", "图表", "文件夹", "确定"};
  return index >= 0 && index < tiToolImageCount ? QString::fromUtf8(names[index]) : QString();
}

TImageList* ToolImages(QObject* parent) {
  auto* list = new TImageList(parent, kW, kH);
  list->AddDrawn(tiToolImageCount, [](int i) {
    static QPixmap drawn[tiToolImageCount];  // each picture once per process, whichever list asks
    // A null entry means not drawn yet. QPixmap shares its pixels implicitly, so further lists
    // reuse them without a new drawing.
    if (drawn[i].isNull()) drawn[i] = ToolImage(i);
    return drawn[i];
  });
  return list;
}

TImageList* TreeImages(QObject* parent) {
  auto* list = new TImageList(parent, 20, 20);
  // The list starts empty, so each picture gets its TTreeImage value as index.
  for (int i = 0; i < trTreeImageCount; ++i) list->Add(TreeImage(i));
  return list;
}

// A tool box with a wrench, on a white ground (the bitmap has no alpha).
QPixmap DrawMapTools() {
  QImage img(48, 47, QImage::Format_RGB888);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Pen(kRed.darker(140), 1.2));
  p.setBrush(kRed);
  p.drawRoundedRect(QRectF(4, 20, 40, 22), 3, 3);
  p.setBrush(kRed.darker(115));
  p.drawRect(QRectF(4, 26, 40, 3));
  p.setBrush(Qt::NoBrush);
  p.setPen(Pen(kInk, 3));
  // With no brush the white ground shows through the handle.
  p.drawRoundedRect(QRectF(16, 13, 16, 9), 2, 2);
  p.setBrush(kGray);
  p.setPen(Pen(kInk, 1));
  p.drawRect(QRectF(21, 31, 6, 5));
  p.save();
  // The wrench is described upright around the origin and turned 40 degrees clockwise. The white
  // rectangle cuts the jaw out of its round head, which works only because the ground is white
  // too.
  p.translate(34, 12);
  p.rotate(40);
  p.setBrush(QColor(0xB0, 0xB8, 0xC2));
  p.drawRoundedRect(QRectF(-2.5, -2, 5, 16), 2, 2);
  p.drawEllipse(QPointF(0, -4), 5.5, 5.5);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(-1.8, -10, 3.6, 6));
  p.restore();
  p.end();
  return QPixmap::fromImage(img);
}

QPixmap MapToolsBitmap() {
  // QPixmap is null when the file is missing or cannot be decoded; either case leads to the drawn
  // picture.
  QPixmap p(QStringLiteral(":/MAP_TOOLS.png"));
  return p.isNull() ? DrawMapTools() : p;
}
