/*
 * Paints two charts and turns mouse positions into indexes. Each setter stores the data and asks
 * for a repaint; the private ...In functions then derive the geometry from a given rectangle and
 * the stored data. Painting passes its target area to them, while the hit tests pass the widget's
 * own rect(), so a click lands on what was drawn on screen. A release of the left button hands the
 * index found to the callback, if one is set.
 */
#include "maintenance/qvZTFZRWH_Chart.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kMargin = 6;

// One decimal: 1 of 3 gives "33.3%". A total of 0 or less gives an empty text, which also keeps
// the division away from zero; callers then leave out the brackets.
QString ShareText(int value, int total) {
  return total > 0 ? QString::number(100.0 * value / total, 'f', 1) + "%" : QString();
}

// Rounded up to 1, 2 or 5 times a power of ten: the axis reads in round numbers.
int NiceCeiling(int v) {
  // Nought and one both give 1, so the scale is never 0 and PartIn can divide by it.
  if (v <= 1) return 1;
  int p = 1;
  while (p * 10 <= v) p *= 10;
  // With v = 37 the loop above stops at p = 10; 10 and 20 are too small, so the answer is 50. With
  // v = 7, p is 1 and the answer is 10.
  for (int m : {1, 2, 5, 10})
    if (m * p >= v) return m * p;
  return 10 * p;
}

}  // namespace

// ---- bars ----

TBarChart::TBarChart(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends move events only while a button is held, and the cursor would not
  // change on hovering.
  setMouseTracking(true);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
}

void TBarChart::SetBars(std::vector<TChartBar> bars, int total) {
  FBars = std::move(bars);
  FTotal = total;
  // Reset before the layout calls below: they ask sizeHint, which would otherwise use the width
  // measured for the old labels.
  FLabelWidth = -1;
  FMax = 0;
  // Starts from 0, so FMax stays 0 when there are no bars or all are empty, and BarIn checks for
  // that.
  for (const TChartBar& b : FBars) FMax = std::max(FMax, b.value);
  updateGeometry();
  adjustSize();
  update();
}

QString TBarChart::BarText(int i) const {
  if (i < 0 || i >= int(FBars.size())) return {};
  const TChartBar& b = FBars[size_t(i)];
  const QString share = ShareText(b.value, FTotal);
  return b.label + "  " + QString::number(b.value) + (share.isEmpty() ? QString() : "（" + share + "）");
}

QSize TBarChart::sizeHint() const {
  // An empty chart still asks for the height of one row.
  return {std::max(480, LabelWidth() + 320), 2 * kMargin + std::max(1, int(FBars.size())) * kRowHeight};
}

int TBarChart::LabelWidth() const {
  if (FLabelWidth >= 0) return FLabelWidth;
  const QFontMetrics fm(font());
  int w = 40;
  for (const TChartBar& b : FBars) w = std::max(w, fm.horizontalAdvance(b.label));
  // The widest label counts between 40 and 220 pixels, plus 12 of spacing, so the result lies
  // between 52 and 232. Paint shortens longer labels with an ellipsis.
  FLabelWidth = std::min(w, 220) + 12;
  return FLabelWidth;
}

void TBarChart::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) {
    // The cached width belongs to the old font; it has to go before the layout asks for the size
    // again.
    FLabelWidth = -1;
    updateGeometry();
  }
  QWidget::changeEvent(e);
}

QRect TBarChart::RowIn(const QRect& area, int i) const {
  // Rows get lower when the area is too short for full ones: 10 bars in 172 pixels of height leave
  // 160 / 10 = 16 for each.
  const int h = FBars.empty() ? kRowHeight : std::min(kRowHeight, (area.height() - 2 * kMargin) / int(FBars.size()));
  return QRect(area.left() + kMargin, area.top() + kMargin + i * h, area.width() - 2 * kMargin, h);
}

QRect TBarChart::BarIn(const QRect& area, int i) const {
  const QRect row = RowIn(area, i);
  // Room for a wide sample value is kept free on the right, so the text beside the longest bar
  // still fits in the row.
  const int valueWidth = QFontMetrics(font()).horizontalAdvance("000000（100.0%）") + 8;
  const int room = std::max(0, row.width() - LabelWidth() - valueWidth);
  const int value = FBars[size_t(i)].value;
  // Lengths are relative to the largest value, not to the total: with 380 pixels of room, 3
  // against a maximum of 4 gives 285.
  const int length = FMax > 0 ? int(std::lround(double(room) * value / FMax)) : 0;
  const int pad = std::max(1, row.height() / 6);
  return QRect(row.left() + LabelWidth(), row.top() + pad, length, row.height() - 2 * pad);
}

QRect TBarChart::RowRect(int i) const { return i >= 0 && i < int(FBars.size()) ? RowIn(rect(), i) : QRect(); }
QRect TBarChart::BarRect(int i) const { return i >= 0 && i < int(FBars.size()) ? BarIn(rect(), i) : QRect(); }

// The whole row counts, label and value included, so a bar of length 0 can be clicked too.
int TBarChart::BarAt(const QPoint& p) const {
  for (int i = 0; i < int(FBars.size()); ++i)
    if (RowRect(i).contains(p)) return i;
  return -1;
}

void TBarChart::Paint(QPainter& p, const QRect& area) const {
  // The painter may belong to the caller, so its font and pen are put back at the end. The
  // widget's font is set because the geometry is measured with it.
  p.save();
  p.setFont(font());
  const QFontMetrics fm(font());
  const QColor text = palette().color(QPalette::Text);
  for (int i = 0; i < int(FBars.size()); ++i) {
    const TChartBar& b = FBars[size_t(i)];
    const QRect row = RowIn(area, i), bar = BarIn(area, i);
    p.setPen(text);
    p.drawText(QRect(row.left(), row.top(), LabelWidth() - 8, row.height()), Qt::AlignRight | Qt::AlignVCenter,
               fm.elidedText(b.label, Qt::ElideRight, LabelWidth() - 8));
    if (bar.width() > 0) p.fillRect(bar, b.color);
    const QString share = ShareText(b.value, FTotal);
    const QString value = QString::number(b.value) + (share.isEmpty() ? QString() : "（" + share + "）");
    // QRect::right() is left + width - 1, so for an empty bar the value still starts just right of
    // the label column.
    p.drawText(QRect(bar.right() + 6, row.top(), row.right() - bar.right(), row.height()),
               Qt::AlignLeft | Qt::AlignVCenter, value);
  }
  p.restore();
}

void TBarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p, rect());
}

void TBarChart::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int i = BarAt(e->position().toPoint());
  if (i >= 0 && OnBarClick) OnBarClick(i);
}

void TBarChart::mouseMoveEvent(QMouseEvent* e) {
  setCursor(BarAt(e->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// ---- stacked columns ----

TStackChart::TStackChart(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setMinimumHeight(160);
}

void TStackChart::SetKinds(const std::array<QString, kKinds>& names, const std::array<QColor, kKinds>& colors) {
  FNames = names;
  FColors = colors;
  update();
}

void TStackChart::SetDays(std::vector<QDate> days, std::vector<Counts> counts) {
  FDays = std::move(days);
  FCounts = std::move(counts);
  // Makes one entry per day, as the code indexes both lists with the same i: three days with two
  // counts get a third column of zeros, and surplus counts are dropped.
  FCounts.resize(FDays.size(), Counts{});
  update();
}

// The tallest day's sum over all kinds, rounded up: sums of 3, 12 and 8 give 20.
int TStackChart::Scale() const {
  int top = 0;
  for (const Counts& c : FCounts) {
    int sum = 0;
    for (int v : c) sum += v;
    top = std::max(top, sum);
  }
  return NiceCeiling(top);
}

// Below the legend, right of the axis's numbers, above the days.
QRect TStackChart::PlotIn(const QRect& area) const {
  const QFontMetrics fm(font());
  // The axis is as wide as its longest number, the scale itself, so the plot's left edge moves
  // with the data.
  const int legend = fm.height() + 10, axis = fm.horizontalAdvance(QString::number(Scale())) + 10,
            days = fm.height() + 6;
  return QRect(area.left() + kMargin + axis, area.top() + legend, area.width() - 2 * kMargin - axis,
               area.height() - legend - days - kMargin);
}

QRect TStackChart::ColumnIn(const QRect& area, int i) const {
  const QRect plot = PlotIn(area);
  const int n = std::max(1, int(FDays.size()));
  // Both edges come from the same formula, so neighbours meet without gaps and the remainder is
  // spread: 100 pixels for 3 days give widths of 33, 33 and 34.
  const int left = plot.left() + plot.width() * i / n, right = plot.left() + plot.width() * (i + 1) / n;
  return QRect(left, plot.top(), right - left, plot.height());
}

// Each part ends where the running sum ends, rounded once, so the parts add up to the column.
QRect TStackChart::PartIn(const QRect& area, int i, int kind) const {
  const QRect col = ColumnIn(area, i), plot = PlotIn(area);
  const Counts& c = FCounts[size_t(i)];
  int below = 0;
  for (int k = 0; k < kind; ++k) below += c[size_t(k)];
  const int scale = Scale();
  // With a height of 101, a scale of 10 and counts of 3 and 4, the sums 3 and 7 round to 30 and
  // 71. The parts are 30 and 41 high, 71 together; rounding each alone would give 30 and 40.
  const int y0 = plot.bottom() + 1 - int(std::lround(double(plot.height()) * below / scale));
  const int y1 = plot.bottom() + 1 - int(std::lround(double(plot.height()) * (below + c[size_t(kind)]) / scale));
  // Narrow columns give up the gap so that something of them remains visible.
  const int gap = col.width() > 6 ? 2 : 0;
  return QRect(col.left() + gap / 2 + 1, y1, col.width() - gap - 1, y0 - y1);
}

QRect TStackChart::ColumnRect(int i) const { return i >= 0 && i < int(FDays.size()) ? ColumnIn(rect(), i) : QRect(); }
QRect TStackChart::PartRect(int i, int kind) const {
  return i >= 0 && i < int(FDays.size()) && kind >= 0 && kind < kKinds ? PartIn(rect(), i, kind) : QRect();
}

// Columns span the full plot height, so the empty space above a low stack counts as its day; the
// legend and the date labels do not.
int TStackChart::DayAt(const QPoint& p) const {
  for (int i = 0; i < int(FDays.size()); ++i)
    if (ColumnRect(i).contains(p)) return i;
  return -1;
}

void TStackChart::Paint(QPainter& p, const QRect& area) const {
  p.save();
  p.setFont(font());
  const QFontMetrics fm(font());
  const QColor text = palette().color(QPalette::Text), grid = palette().color(QPalette::Mid);
  // The legend.
  int x = area.left() + kMargin;
  const int ly = area.top() + 4;
  for (int k = 0; k < kKinds; ++k) {
    p.fillRect(QRect(x, ly + (fm.height() - 10) / 2, 10, 10), FColors[size_t(k)]);
    p.setPen(text);
    p.drawText(QPoint(x + 14, ly + fm.ascent()), FNames[size_t(k)]);
    x += 14 + fm.horizontalAdvance(FNames[size_t(k)]) + 14;
  }
  const QRect plot = PlotIn(area);
  const int scale = Scale();
  // The axis: nought, the top, and half of it when that is a whole count.
  for (int step = 0; step <= 2; ++step) {
    // A scale of 5 shows 0 and 5, a scale of 10 shows 0, 5 and 10.
    if (step == 1 && scale % 2) continue;
    const int y = plot.bottom() - (plot.height() - 1) * step / 2;
    p.setPen(grid);
    p.drawLine(plot.left(), y, plot.right(), y);
    p.setPen(text);
    const QString label = QString::number(scale * step / 2);
    p.drawText(QRect(area.left(), y - fm.height() / 2, plot.left() - area.left() - 4, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, label);
  }
  const int n = int(FDays.size());
  // Dates are thinned until they fit: 30 days at 48 pixels each on a 600 pixel plot give 1440 /
  // 600 + 1 = 3, so every third day is labelled, counted back from the last.
  const int labelEvery = std::max(1, (fm.horizontalAdvance("00-00") + 8) * n / std::max(1, plot.width()) + 1);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < kKinds; ++k) {
      const QRect part = PartIn(area, i, k);
      if (part.height() > 0) p.fillRect(part, FColors[size_t(k)]);
    }
    if ((n - 1 - i) % labelEvery == 0) {  // the last day always carries its date
      const QRect col = ColumnIn(area, i);
      p.setPen(text);
      p.drawText(QRect(col.center().x() - 40, plot.bottom() + 3, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                 FDays[size_t(i)].toString("MM-dd"));
    }
  }
  p.restore();
}

void TStackChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p, rect());
}

void TStackChart::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int i = DayAt(e->position().toPoint());
  if (i >= 0 && OnDayClick) OnDayClick(i);
}

void TStackChart::mouseMoveEvent(QMouseEvent* e) {
  const int i = DayAt(e->position().toPoint());
  setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (i < 0) {
    // Clears the tip of the day the mouse has left, or it would still show over the legend and the
    // axis.
    setToolTip(QString());
    return;
  }
  QString tip = FDays[size_t(i)].toString("yyyy-MM-dd");
  for (int k = 0; k < kKinds; ++k) tip += QString("\n%1 %2").arg(FNames[size_t(k)]).arg(FCounts[size_t(i)][size_t(k)]);
  setToolTip(tip);
}
