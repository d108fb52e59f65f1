// The grid's painting: the canvas handed to owner drawing, a cell's parameters as painting uses
// them, the data cells and the check boxes.

#include <algorithm>

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include "platform/grid/DBGridEh.h"
#include "platform/grid/DBGridEh_Internal.h"

using namespace qvgrid;

// ---- canvas ----

void TGridCanvas::FillRect(const QRect& r) const {
  // PaintDataCell sets painter_ just before the owner's draw event and clears it afterwards, so a
  // call on the canvas at any other time draws nothing.
  if (painter_) painter_->fillRect(r, ColorToQColor(brush_));
}

void TGridCanvas::DrawText(const QRect& r, const QString& text, int flags) const {
  if (!painter_) return;
  // Font and colour are applied again on each call, so a handler may change font_ between two
  // texts.
  painter_->setFont(font_.Font);
  painter_->setPen(ColorToQColor(font_.Color));
  painter_->drawText(r, flags, text);
}

QString TDBGridEh::CellText(int acol, int recNo) {
  TColumnEh* c = columns_->Items(acol);
  TDataSet* ds = DataSet();
  if (!c || !ds) return {};
  QString text;
  Guarded([&] {
    // recNo counts from 1. An inactive dataset or a number outside 1..RecordCount() leaves the
    // text empty.
    if (!ds->Active() || recNo < 1 || recNo > ds->RecordCount()) return;
    // The presenter has to stay alive while DisplayText() runs, because the column reads the
    // record presented as current.
    RecordPresenter present(ds, recNo, sumList_.recNo_);
    text = c->DisplayText();
  });
  return text;
}

// gdCurrent on the current row; gdSelected on the whole current row with dghRowHighlight or
// dgRowSelect, else on the current cell only; gdFocused on the current cell while the grid has focus.
TGridDrawState TDBGridEh::DrawStateOf(int row, int col) const {
  TGridDrawState state;
  // row counts data rows from 0, unlike recNo: CellParams passes recNo - 1, so record 1 is row 0.
  const bool currentRow = row == currentRow_;
  const bool currentCell = currentRow && col == SelectedIndex();
  if (currentRow) state += gdCurrent;
  if (currentCell && hasFocus()) state += gdFocused;
  if (currentRow && (optionsEh_.Contains(dghRowHighlight) || options_.Contains(dgRowSelect))) state += gdSelected;
  else if (currentCell) state += gdSelected;
  return state;
}

// The column's parameters, the highlight of a selected cell, then the grid's and the column's
// cell-parameter events, for the record presented as the current one.
TColCellParamsEh TDBGridEh::PresentedCellParams(TColumnEh* c, TGridDrawState state) {
  TColCellParamsEh params;
  c->FillColCellParams(params);
  params.State = state;
  // The highlight is written before the events run, so handlers see the highlighted colours and
  // may replace them.
  if (state.Contains(gdSelected)) {
    params.Background = clHighlight;
    params.FontColor = clHighlightText;
  }
  // The grid's event takes font and background apart from the parameters, so both go through
  // locals and are copied back before the column's event sees them.
  TCellFont font{params.Font, params.FontColor};
  TColor background = params.Background;
  if (OnGetCellParams) OnGetCellParams(this, c, font, background, state);
  params.Font = font.Font;
  params.FontColor = font.Color;
  params.Background = background;
  // Running last, the column's event has the final say over what the grid's event chose.
  c->GetColCellParams(false, params);
  return params;
}

// Gives the same parameters painting uses, or nullopt without a column, an active dataset or a
// record of that number. state is optional and is written only on success.
std::optional<TColCellParamsEh> TDBGridEh::CellParams(int acol, int recNo, TGridDrawState* state) {
  TColumnEh* c = columns_->Items(acol);
  TDataSet* ds = DataSet();
  if (!c || !ds || !ds->Active() || recNo < 1 || recNo > ds->RecordCount()) return std::nullopt;
  RecordPresenter present(ds, recNo, sumList_.recNo_);
  const TGridDrawState st = DrawStateOf(recNo - 1, acol);
  if (state) *state = st;
  return PresentedCellParams(c, st);
}

namespace {

// The grid's own drawing of a data cell: its background, then the text, check box or picture.
void PaintCellContent(QPainter* p, const QRect& cell, TColumnEh* c, const TColCellParamsEh& params, bool flat) {
  p->fillRect(cell, ColorToQColor(params.Background));
  switch (c->GetColumnType()) {
    case ctCheckboxes: {
      QRect box = cell;
      // Centres a box 13 pixels wide: a cell with left 100 and width 41 gives 100 + 20 - 6 = 114,
      // leaving 14 pixels on either side. A narrower cell keeps its own width, so the box shrinks
      // with it; the height is treated the same way.
      if (box.width() >= 13) box = QRect(cell.left() + cell.width() / 2 - 6, box.top(), 13, box.height());
      if (box.height() >= 13) box = QRect(box.left(), cell.top() + cell.height() / 2 - 6, box.width(), 13);
      PaintButtonControlEh(p, box, params.Background, flat, true, params.CheckState);
      break;
    }
    case ctKeyImageList:
      // An index outside the image list leaves just the background.
      if (params.ImageIndex >= 0 && params.ImageIndex < c->ImageList().size()) {
        const QPixmap& pm = c->ImageList()[params.ImageIndex];
        QRect r(QPoint(0, 0), pm.size());
        r.moveCenter(cell.center());
        p->drawPixmap(r.topLeft(), pm);
      }
      break;
    default: {
      p->setFont(params.Font);
      p->setPen(ColorToQColor(params.FontColor));
      int flags = int(QtAlign(params.Alignment));
      // Wrapped text starts at the top, one pixel down, while unwrapped text is a single line
      // centred vertically. Both keep 2 pixels free at the left and right.
      flags |= c->WordWrap() ? int(Qt::AlignTop | Qt::TextWordWrap) : int(Qt::AlignVCenter | Qt::TextSingleLine);
      p->drawText(cell.adjusted(2, c->WordWrap() ? 1 : 0, -2, 0), flags, params.Text);
      break;
    }
  }
}

// The current cell of a focused grid: a 2-pixel frame in the text colour, seen on the highlight
// and on the plain background in every style (a style's dotted focus rectangle is not).
void PaintFocusFrame(QPainter* p, const QRect& cell, const QColor& color) {
  p->save();
  p->setPen(QPen(color, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p->setBrush(Qt::NoBrush);
  p->drawRect(QRectF(cell).adjusted(1, 1, -1, -1));
  p->restore();
}

}  // namespace

// Paints one data cell with its record presented as the current one: the column's parameters,
// the grid's and the column's cell-parameter events, the default drawing (unless the owner paints
// the whole cell), then the owner's.
void TDBGridEh::PaintDataCell(QPainter* p, const QRect& rect, int row, int col) {
  const bool colLines = options_.Contains(dgColLines);
  const bool rowLines = options_.Contains(dgRowLines);
  QRect cell = rect.adjusted(0, 0, colLines ? -1 : 0, rowLines ? -1 : 0);
  if (colLines || rowLines) {
    p->setPen(QColor(0xC0, 0xC0, 0xC0));
    if (colLines) p->drawLine(rect.topRight(), rect.bottomRight());
    if (rowLines) p->drawLine(rect.bottomLeft(), rect.bottomRight());
  }
  TColumnEh* c = columns_->Items(col);
  TDataSet* ds = DataSet();
  try {
    if (!c || !ds || !ds->Active() || row >= ds->RecordCount()) {
      p->fillRect(cell, cellColor_);
      return;
    }
    RecordPresenter present(ds, row + 1, sumList_.recNo_);

    const TGridDrawState state = DrawStateOf(row, col);
    TColCellParamsEh params = PresentedCellParams(c, state);

    const bool ownerPaintsCell = OnDrawColumnCell && OwnerPaintsWholeCell && OwnerPaintsWholeCell(c);
    if (!ownerPaintsCell) PaintCellContent(p, cell, c, params, flat_);

    if (OnDrawColumnCell) {
      canvas_.painter_ = p;
      canvas_.brush_ = params.Background;
      canvas_.font_ = TCellFont{params.Font, params.FontColor};
      p->save();
      p->setClipRect(cell);
      OnDrawColumnCell(this, cell, col, c, state);
      p->restore();
      canvas_.painter_ = nullptr;
    }
    if (state.Contains(gdFocused)) PaintFocusFrame(p, cell, palette().color(QPalette::Text));
  } catch (...) {
    canvas_.painter_ = nullptr;
    if (!errorPending_) {
      errorPending_ = true;
      PassToApplication(std::current_exception());
      QMetaObject::invokeMethod(this, [this] { errorPending_ = false; }, Qt::QueuedConnection);
    }
  }
}

// ---- check box drawing ----

namespace {

void DrawCheckBox(QPainter* p, const QRect& r, const QColor& parent, bool flat, bool enabled, TCheckBoxState state) {
  p->save();
  p->fillRect(r, parent);
  // drawRect() with a one-pixel pen reaches one pixel past the rectangle at right and bottom, so a
  // 13x13 area needs a 12x12 box.
  QRect box = r.adjusted(0, 0, -1, -1);
  QColor face = enabled ? QColor(Qt::white) : QColor(0xE0, 0xE0, 0xE0);
  // The grayed face replaces the enabled or disabled one.
  if (state == cbGrayed) face = QColor(0xD8, 0xD8, 0xD8);
  p->fillRect(box, face);
  if (flat) {
    p->setPen(QColor(0x80, 0x80, 0x80));
    p->drawRect(box);
  } else {
    // Sunken: dark above and left, light below and right.
    p->setPen(QColor(0x80, 0x80, 0x80));
    p->drawLine(box.topLeft(), box.topRight());
    p->drawLine(box.topLeft(), box.bottomLeft());
    p->setPen(QColor(0xFF, 0xFF, 0xFF));
    p->drawLine(box.bottomLeft(), box.bottomRight());
    p->drawLine(box.topRight(), box.bottomRight());
    p->setPen(QColor(0x40, 0x40, 0x40));
    p->drawLine(box.topLeft() + QPoint(1, 1), QPoint(box.right() - 1, box.top() + 1));
    p->drawLine(box.topLeft() + QPoint(1, 1), QPoint(box.left() + 1, box.bottom() - 1));
  }
  // A grayed box also gets the mark, in grey.
  if (state != cbUnchecked) {
    QColor mark = enabled && state == cbChecked ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80);
    // A 12-pixel box gives a pen of 12 / 6 = 2; max() keeps at least 1 for boxes under 6 pixels.
    QPen pen(mark, std::max(1, std::min(box.width(), box.height()) / 6));
    p->setPen(pen);
    int w = box.width(), h = box.height();
    // The mark's points are fractions of the box, so it scales: a 12x12 box at the origin gives
    // (2.64, 6), (5.04, 8.64) and (9.36, 3.36).
    QPointF a(box.left() + w * 0.22, box.top() + h * 0.50);
    QPointF b(box.left() + w * 0.42, box.top() + h * 0.72);
    QPointF c(box.left() + w * 0.78, box.top() + h * 0.28);
    p->drawLine(a, b);
    p->drawLine(b, c);
  }
  p->restore();
}

}  // namespace

void PaintButtonControlEh(QPainter* p, const QRect& rect, TColor parentColor, bool flat, bool enabled,
                          TCheckBoxState state) {
  if (!p || rect.isEmpty()) return;
  QColor parent = ColorToQColor(parentColor);
  if (!TDBGridEh::UseButtonsBitmapCache) {
    DrawCheckBox(p, rect, parent, flat, enabled, state);
    return;
  }
  static QHash<QString, QPixmap> cache;
  // The key must hold everything DrawCheckBox depends on except position; a new drawing parameter
  // left out here would bring back wrong pictures. An opaque white parent, flat, enabled and
  // checked at 13x13 gives "13x13/4294967295/1/1/1".
  QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                    .arg(rect.width()).arg(rect.height()).arg(parent.rgba()).arg(flat).arg(enabled).arg(int(state));
  auto it = cache.find(key);
  if (it == cache.end()) {
    // Bounds the cache by emptying it whole. This comes before the insert, so the iterator taken
    // below stays valid.
    if (cache.size() > 256) cache.clear();
    QPixmap pm(rect.size());
    pm.fill(Qt::transparent);
    QPainter pp(&pm);
    DrawCheckBox(&pp, QRect(QPoint(0, 0), rect.size()), parent, flat, enabled, state);
    // Painting must end before the pixmap is copied into the cache.
    pp.end();
    it = cache.insert(key, pm);
  }
  p->drawPixmap(rect.topLeft(), *it);
}
