// The grid: its model and views (title header, indicator, frozen columns), the data link, columns,
// layout, options and coordinates. Painting is in DBGridEh_Paint.cpp, input in DBGridEh_Input.cpp.

#include "platform/grid/DBGridEh.h"

#include <algorithm>

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/data/DataSet.h"
#include "platform/grid/DBGridEh_Internal.h"
#include "platform/ui/Application.h"

bool TDBGridEh::UseButtonsBitmapCache = true;

using namespace qvgrid;

namespace {

constexpr int kIndicatorWidth = 12;
// These values arrive as plain ints from the columns, whose source file has its own copy of the
// enum, so the two must stay equal.
enum ColumnChange { kRepaint = 0, kLayout = 1, kTitle = 2 };

// QTableView selects a whole column or row when a header section is pressed; the grid's titles
// are buttons and its indicator only moves the current row.
void DropHeaderSelection(QTableView* view, QHeaderView* h) {
  // Works only after setHorizontalHeader, since that is where the view makes these connections.
  // The second slot is not public in Qt and can be reached only by its name.
  QObject::disconnect(h, SIGNAL(sectionPressed(int)), view, SLOT(selectColumn(int)));
  QObject::disconnect(h, SIGNAL(sectionEntered(int)), view, SLOT(_q_selectColumn(int)));
}

}  // namespace

// ---- model: positions are record numbers; nothing is copied out of the dataset ----

class TDBGridEh::Model : public QAbstractTableModel {
 public:
  // Row and column counts are stored rather than read live from the dataset and the collection. Qt
  // requires a count to change between the begin and end calls, and the sources have already
  // changed by the time the grid hears of it.
  explicit Model(TDBGridEh* g) : QAbstractTableModel(g), g_(g) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : cols_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // Model rows start at 0 and record numbers at 1, hence the added one.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return g_->CellText(index.column(), index.row() + 1);
    // A check-box cell tells screen readers its tick and its column's title.
    TColumnEh* column = g_->Columns()->Items(index.column());
    if (column && column->GetColumnType() == ctCheckboxes) {
      if (role == Qt::CheckStateRole) {
        std::optional<TColCellParamsEh> p = g_->CellParams(index.column(), index.row() + 1);
        return p && p->CheckState == cbChecked ? Qt::Checked : Qt::Unchecked;
      }
      if (role == Qt::AccessibleTextRole) return column->Title()->Caption();
    }
    if (role == Qt::TextAlignmentRole) {
      if (TColumnEh* c = g_->Columns()->Items(index.column()))
        return int(QtAlign(c->Alignment()) | Qt::AlignVCenter);
    }
    return {};
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    // The indicator has no texts to ask for, as it paints its marker itself.
    if (o != Qt::Horizontal) return {};
    TColumnEh* c = g_->Columns()->Items(section);
    if (!c) return {};
    if (role == Qt::DisplayRole) return c->Title()->Caption();
    if (role == Qt::TextAlignmentRole) return int(QtAlign(c->Title()->Alignment()) | Qt::AlignVCenter);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    TColumnEh* column = g_->Columns()->Items(index.column());
    const bool tick = column && column->GetColumnType() == ctCheckboxes;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | (tick ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
  }

  // Grows or shrinks the row count at the end and marks every row changed: rows are positions, so
  // this is a full refresh that keeps the column sections (widths, hidden state) of the views.
  void SetRowCount(int n) {
    // The ranges passed to Qt are inclusive: going from 5 rows to 8 inserts 5 to 7, and going back
    // to 5 removes 5 to 7.
    if (n > rows_) {
      beginInsertRows({}, rows_, n - 1);
      rows_ = n;
      endInsertRows();
    } else if (n < rows_) {
      beginRemoveRows({}, n, rows_ - 1);
      rows_ = n;
      endRemoveRows();
    }
    // Needed even when the count is unchanged, because the same positions may now hold other
    // records.
    if (rows_ > 0 && cols_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
  }
  // Called when the collection already holds the new column, so views that ask for its title or
  // data during endInsertColumns find it.
  void InsertColumn(int i) {
    beginInsertColumns({}, i, i);
    ++cols_;
    endInsertColumns();
  }
  void RemoveColumn(int i) {
    beginRemoveColumns({}, i, i);
    --cols_;
    endRemoveColumns();
  }
  void MoveColumn(int from, int to) {
    // Qt wants the place before which the column goes, counted before the move. Moving 1 to 3
    // therefore passes 4, while moving 3 to 1 passes 1.
    beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to);
    endMoveColumns();
  }
  void TitleChanged(int i) { emit headerDataChanged(Qt::Horizontal, i, i); }
  int Rows() const { return rows_; }

 private:
  TDBGridEh* g_;
  int rows_ = 0;
  int cols_ = 0;
};

class TDBGridEh::Delegate : public QAbstractItemDelegate {
 public:
  explicit Delegate(TDBGridEh* g) : QAbstractItemDelegate(g), g_(g) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The grid and the frozen view share this delegate, so a cell is drawn by the same code in
    // both. Only the rectangle is taken from the style option.
    g_->PaintDataCell(p, option.rect, index.row(), index.column());
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return {g_->columnWidth(index.column()), g_->verticalHeader()->defaultSectionSize()};
  }

 private:
  TDBGridEh* g_;
};

// The title row: captions, title alignment and sort markers; presses and clicks go to the grid.
class TDBGridEh::Header : public QHeaderView {
 public:
  Header(TDBGridEh* g, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), g_(g) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Lets a section shrink to nothing, as a column's width may be 0.
    setMinimumSectionSize(0);
  }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logical) const override {
    p->save();
    // The base class may leave its own pen, brush or font on the painter, so the state is put back
    // before the marker is drawn.
    QHeaderView::paintSection(p, rect, logical);
    p->restore();
    TColumnEh* c = g_->Columns()->Items(logical);
    if (!c || c->Title()->SortMarker() == smNoneEh || rect.width() < 12) return;
    // A small triangle at the right end: pointing up for ascending, down for descending.
    const int w = 8, h = 5;
    // The marker is 8 wide and keeps 4 pixels free at the right, which makes up the 12 pixels a
    // section must have to show one.
    int x = rect.right() - w - 4, y = rect.center().y() - h / 2;
    QPolygon tri;
    if (c->Title()->SortMarker() == smUpEh) tri << QPoint(x, y + h) << QPoint(x + w, y + h) << QPoint(x + w / 2, y);
    else tri << QPoint(x, y) << QPoint(x + w, y) << QPoint(x + w / 2, y + h);
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QColor(0x40, 0x40, 0x40));
    p->setBrush(QColor(0x40, 0x40, 0x40));
    p->drawPolygon(tri);
    p->restore();
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The base class goes first, as it starts the tracking that leads to a section resize or a
    // sectionClicked signal. The grid then gets the press with this header as its source.
    QHeaderView::mousePressEvent(e);
    g_->HandleMousePress(this, e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QHeaderView::mouseDoubleClickEvent(e);
    g_->HandleMouseDouble(this, e);
  }

 private:
  TDBGridEh* g_;
};

// The indicator column: a marker at the current row; a press makes that row current.
class TDBGridEh::Indicator : public QHeaderView {
 public:
  explicit Indicator(TDBGridEh* g) : QHeaderView(Qt::Vertical, g), g_(g) {
    setMinimumSectionSize(1);
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(true);
    setHighlightSections(false);
  }
  // The view takes the width of its vertical header from this hint, so this is what makes the
  // indicator column 12 pixels wide.
  QSize sizeHint() const override { return {kIndicatorWidth, defaultSectionSize()}; }

 protected:
  void paintSection(QPainter* p, const QRect& r, int logical) const override {
    p->fillRect(r, QColor(0xF0, 0xF0, 0xF0));
    p->setPen(QColor(0xA0, 0xA0, 0xA0));
    p->drawLine(r.topRight(), r.bottomRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    // The marker follows the grid's own record position, not the selection, and is absent when
    // CurrentRow is -1.
    if (logical == g_->CurrentRow()) {
      int cy = r.center().y();
      int x = r.left() + (r.width() - 5) / 2;
      QPolygon tri;
      tri << QPoint(x, cy - 4) << QPoint(x, cy + 4) << QPoint(x + 4, cy);
      p->setPen(Qt::black);
      p->setBrush(Qt::black);
      p->drawPolygon(tri);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    QHeaderView::mousePressEvent(e);
    // A press below the last row gives -1 and moves nothing. Otherwise the row becomes current
    // before the grid handles the press, so that code already works with the pressed row.
    int row = logicalIndexAt(e->position().toPoint());
    if (row >= 0) g_->MoveToRow(row);
    g_->HandleMousePress(this, e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QHeaderView::mouseDoubleClickEvent(e);
    g_->HandleMouseDouble(this, e);
  }

 private:
  TDBGridEh* g_;
};

// The frozen columns: a second view over the same model and selection, laid over the left part of
// the grid's viewport, that never scrolls sideways.
class TDBGridEh::FrozenView : public QTableView {
 public:
  explicit FrozenView(TDBGridEh* g) : QTableView(g), g_(g) {
    // Sharing the model and the selection model gives both views one current cell: a press on a
    // frozen cell changes it for the grid too, with no copying between them.
    setModel(g->model());
    setSelectionModel(g->selectionModel());
    setItemDelegate(g->itemDelegate());
    auto* h = new Header(g, this);
    setHorizontalHeader(h);
    DropHeaderSelection(this, h);
    // Hidden but still in use: it holds the row heights of this view, which ApplyRowHeight sets.
    verticalHeader()->hide();
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // FollowGrid copies the raw scroll bar value, so both views must count in the same unit, rows
    // or pixels.
    setVerticalScrollMode(g->verticalScrollMode());
    setHorizontalScrollMode(ScrollPerPixel);
    setCornerButtonEnabled(false);
    setAutoScroll(false);
    // Keyboard focus stays with the grid, whichever of the two views is pressed.
    viewport()->setFocusProxy(g);
    setFocusProxy(g);
  }

  void FollowGrid() {
    QScrollBar* own = verticalScrollBar();
    const int v = g_->verticalScrollBar()->value();
    // A scroll bar clamps values to its range, so the range is widened first. With a maximum of 90
    // and the grid at 95, this view would otherwise stop at 90 and show rows five positions off.
    if (own->maximum() < v) own->setMaximum(v);
    if (own->value() != v) own->setValue(v);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    QTableView::mousePressEvent(e);
    g_->HandleMousePress(viewport(), e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override { g_->HandleMouseDouble(viewport(), e); }
  // Handed to the grid's viewport, so the grid scrolls and this view follows through the scroll
  // bar signals.
  void wheelEvent(QWheelEvent* e) override { QApplication::sendEvent(g_->viewport(), e); }
  // The grid's scroll position is the only one: this view never scrolls on its own, and takes the
  // grid's position whenever its own range is laid out anew (a value set before the range was
  // known would otherwise be clamped and stay behind, painting rows under other rows' cells).
  void scrollTo(const QModelIndex& index, ScrollHint hint) override { g_->scrollTo(index, hint); }
  void updateGeometries() override {
    QTableView::updateGeometries();
    FollowGrid();
  }

 private:
  TDBGridEh* g_;
};

// ---- grid ----

TDBGridEh::TDBGridEh(QWidget* parent)
    : QTableView(parent),
      TWinControl(this),
      alive_(std::make_shared<QPointer<TDBGridEh>>(this)),
      columns_(std::make_unique<TColumnsEh>(this)) {
  model_ = new Model(this);
  delegate_ = new Delegate(this);
  header_ = new Header(this, this);
  indicator_ = new Indicator(this);
  setHorizontalHeader(header_);
  setVerticalHeader(indicator_);
  setModel(model_);
  setItemDelegate(delegate_);
  DropHeaderSelection(this, header_);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectItems);
  setEditTriggers(NoEditTriggers);
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerItem);
  setAutoScroll(false);

  // Created after the model, the delegate and the scroll mode are set, because its constructor
  // takes all of them from the grid.
  frozen_ = new FrozenView(this);
  frozen_->hide();

  connect(header_, &QHeaderView::sectionClicked, this, [this](int s) { HandleTitleClick(s); });
  connect(static_cast<QHeaderView*>(frozen_->horizontalHeader()), &QHeaderView::sectionClicked, this,
          [this](int s) { HandleTitleClick(s); });
  // Both title rows report to the same handler, so dragging a border in either one resizes the
  // column in both views.
  connect(header_, &QHeaderView::sectionResized, this,
          [this](int l, int o, int n) { SectionResized(l, o, n); });
  connect(frozen_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int l, int o, int n) { SectionResized(l, o, n); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen_, [this] { frozen_->FollowGrid(); });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, frozen_, [this] { frozen_->FollowGrid(); });
  // This signal comes from actions on the scroll bar and not from setValue, so the grid's own
  // positioning doesn't end the start phase, while the operator's scrolling does.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { startScroll_ = false; });

  options_ = {dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
              dgConfirmDelete, dgCancelOnExit};
  optionsEh_ = {dghFixed3D, dghHighlightFocus, dghClearSelection};
  titleFont_ = font();
  footerFont_ = font();
  SetColor(clWindow);
  frozen_->verticalHeader()->setMinimumSectionSize(1);
  frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // These last two calls need the frozen view and the options, so they close the constructor.
  ApplyRowHeight();
  ApplyOptions();
}

TDBGridEh::~TDBGridEh() {
  // The data source may already be gone (it is often a member of the owner, destroyed before the
  // owner's children); the listener holds only a weak link, so it is left alone.
  alive_.reset();
  dataSource_ = nullptr;  // whatever Qt still asks while the views go down gets no rows
  delete frozen_;
  // The null pointer is the sign that the grid is going down. Qt can call back into the layout
  // overrides during setModel below, and they return early when they find it.
  frozen_ = nullptr;
  setModel(nullptr);  // the model asks the columns, which go before the view's base classes
}

TDataSet* TDBGridEh::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDBGridEh::SetDataSource(TDataSource* ds) {
  if (ds == dataSource_) return;
  if (dataSource_ && listenerId_) dataSource_->RemoveListener(listenerId_);
  listenerId_ = 0;
  dataSource_ = ds;
  if (ds) {
    // The source keeps the listener and may outlive the grid. Once the destructor has reset
    // alive_, lock yields nothing and a late event is dropped.
    std::weak_ptr<QPointer<TDBGridEh>> weak = alive_;
    listenerId_ = ds->AddListener([weak](TDataEvent e) {
      if (auto p = weak.lock())
        if (TDBGridEh* g = p->data()) g->DataChanged(e);
    });
  }
  // Handled as a change of dataset even when ds is null, which then brings the row count down to
  // 0.
  DataChanged(deDataSetChange);
}

// A scroll moves the current row and a record change repaints. Any other event is a full refresh:
// field caches, row count, current row and painting, in that order, so that nothing is drawn
// through stale caches.
void TDBGridEh::DataChanged(int event) {
  switch (event) {
    case deDataSetScroll:
      SyncCurrentFromDataSet();
      break;
    case deRecordChange:
      Invalidate();
      break;
    default: {
      for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->InvalidateFieldCache();
      TDataSet* ds = DataSet();
      int rows = 0;
      try {
        rows = ds && ds->Active() ? ds->RecordCount() : 0;
      } catch (...) {
        // A failing count goes to the application rather than back into the dataset that sent the
        // event, and the grid then shows no rows.
        PassToApplication(std::current_exception());
      }
      bool was = syncing_;
      // Removing rows can make Qt choose another current cell, and currentChanged would then move
      // the dataset to it. The old flag is put back rather than cleared, as this may run inside a
      // move the grid itself started.
      syncing_ = true;
      model_->SetRowCount(rows);
      syncing_ = was;
      SyncCurrentFromDataSet();
      Invalidate();
      break;
    }
  }
}

int TDBGridEh::CurrentRow() const { return currentRow_; }

void TDBGridEh::SyncCurrentFromDataSet() {
  // While the grid moves the dataset or the current cell, the resulting events come back here and
  // must not start a second round.
  if (syncing_) return;
  TDataSet* ds = DataSet();
  int rec = -1;
  try {
    rec = ds && ds->Active() ? ds->RecNo() : -1;
  } catch (...) {
    PassToApplication(std::current_exception());
  }
  // Records count from 1 and rows from 0. With 10 rows, record 10 gives row 9, and record 0 or 11
  // gives -1, no current row.
  currentRow_ = (rec >= 1 && rec <= model_->Rows()) ? rec - 1 : -1;
  syncing_ = true;
  if (currentRow_ >= 0 && model_->columnCount() > 0) {
    // Keeps the operator's column when the record changes. If no cell is current, the last
    // remembered column is used, or the first when that one no longer exists.
    int col = currentIndex().isValid() ? currentIndex().column() : selectedCol_;
    if (col < 0 || col >= model_->columnCount()) col = 0;
    QModelIndex idx = model_->index(currentRow_, col);
    if (idx != currentIndex()) selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    scrollTo(idx);
  } else if (currentRow_ < 0 && currentIndex().isValid()) {
    selectionModel()->clearCurrentIndex();
  }
  syncing_ = false;
  Invalidate();
}

void TDBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Remembered separately, because the current cell is cleared whenever there is no current
  // record.
  if (current.isValid()) selectedCol_ = current.column();
  // Runs when the operator changes rows. A change made by the grid's own synchronising, or one
  // within the same row, leaves the dataset where it is.
  if (!syncing_ && current.isValid() && current.row() != currentRow_) {
    currentRow_ = current.row();
    if (TDataSet* ds = DataSet(); ds && ds->Active()) {
      syncing_ = true;
      Guarded([&] { ds->SetRecNo(current.row() + 1); });
      syncing_ = false;
      // The dataset may have refused or clamped the move.
      int rec = ds->Active() ? ds->RecNo() : -1;
      currentRow_ = rec >= 1 ? rec - 1 : -1;
    }
  }
  Invalidate();
}

void TDBGridEh::MoveToRow(int row) {
  if (row < 0 || row >= model_->Rows() || model_->columnCount() == 0) return;
  int col = SelectedIndex();
  if (col < 0) col = 0;
  // Goes through the selection model, so that currentChanged moves the dataset just as it does for
  // keyboard moves.
  selectionModel()->setCurrentIndex(model_->index(row, col), QItemSelectionModel::ClearAndSelect);
}

// ---- columns ----

void TDBGridEh::ColumnChanged(TColumnEh* c, int what) {
  // A column that is not in the collection has no section to update, so its report is ignored.
  int i = columns_->IndexOf(c);
  if (i < 0) return;
  if (what == kLayout) SyncColumnLayout();
  else if (what == kTitle) model_->TitleChanged(i);
  Invalidate();
}

void TDBGridEh::ColumnsInserted(int index) {
  // The model comes first: its signals create the section in both views, and only then can
  // SyncColumnLayout set that section's width and visibility.
  model_->InsertColumn(index);
  SyncColumnLayout();
}

void TDBGridEh::ColumnsRemoved(int index) {
  model_->RemoveColumn(index);
  // Keeps the remembered column in range. When the last column goes it becomes -1.
  if (selectedCol_ >= columns_->Count()) selectedCol_ = columns_->Count() - 1;
  SyncColumnLayout();
}

void TDBGridEh::ColumnMoved(int from, int to) {
  // The views move their sections along and report resizes meanwhile; the columns keep their widths.
  layouting_ = true;
  model_->MoveColumn(from, to);
  layouting_ = false;
  // Applied again by position, since the move may have carried a column across the border of the
  // frozen part.
  SyncColumnLayout();
}

void TDBGridEh::SyncColumnLayout() {
  if (!frozen_) return;  // going down
  // Setting widths makes the headers emit sectionResized. The flag tells SectionResized that these
  // are not the operator's drags, so they don't overwrite the columns' widths.
  layouting_ = true;
  for (int i = 0; i < columns_->Count(); ++i) {
    TColumnEh* c = columns_->Items(i);
    bool hidden = !c->Visible();
    setColumnHidden(i, hidden);
    setColumnWidth(i, c->Width());
    // The frozen view has a section for every model column and hides those it doesn't show. With
    // frozenCols_ at 2, columns 0 and 1 remain if they are visible.
    frozen_->setColumnHidden(i, hidden || i >= frozenCols_);
    frozen_->setColumnWidth(i, c->Width());
  }
  layouting_ = false;
  // Must precede UpdateFrozenGeometry, which adds up the widths that this call may change.
  FitColumns();
  UpdateFrozenGeometry();
  Invalidate();
}

// Columns that take part in auto fit share what the others leave of the viewport's width, in
// proportion to their design widths; the design widths stay as they are.
void TDBGridEh::FitColumns() {
  if (!frozen_) return;  // going down
  if (!autoFitColWidths_) return;
  int avail = viewport()->width();
  int fixed = 0, flex = 0;
  for (int i = 0; i < columns_->Count(); ++i) {
    TColumnEh* c = columns_->Items(i);
    if (!c->Visible()) continue;
    (c->AutoFitColWidth() ? flex : fixed) += c->Width();
  }
  int extra = avail - fixed;
  // With no flexible column, or no room left beside the fixed ones, the sections keep the widths
  // they have.
  if (flex <= 0 || extra <= 0) return;
  layouting_ = true;
  for (int i = 0; i < columns_->Count(); ++i) {
    TColumnEh* c = columns_->Items(i);
    if (!c->Visible() || !c->AutoFitColWidth()) continue;
    // With 500 pixels, a fixed column of 100 and flexible ones of 100 and 200, extra is 400 and
    // flex 300, giving 133 and 266. The product is taken in 64 bits so that it can't overflow an
    // int.
    int w = int(int64_t(c->Width()) * extra / flex);
    w = std::max(w, c->MinWidth());
    if (c->MaxWidth() > 0) w = std::min(w, c->MaxWidth());
    setColumnWidth(i, w);
    frozen_->setColumnWidth(i, w);
  }
  layouting_ = false;
}

void TDBGridEh::SectionResized(int logical, int, int newSize) {
  if (!frozen_) return;  // going down
  if (layouting_) return;
  TColumnEh* c = columns_->Items(logical);
  if (!c || !c->Visible()) return;
  int w = std::max(newSize, c->MinWidth());
  if (c->MaxWidth() > 0) w = std::min(w, c->MaxWidth());
  // Written directly, because SetWidth would report a layout change, and the fitting that follows
  // would work against the drag in progress.
  c->width_ = w;
  layouting_ = true;
  // Puts the limited width back into both views: dragging to 25 with a minimum of 40 leaves 40 in
  // each.
  if (columnWidth(logical) != w) setColumnWidth(logical, w);
  if (frozen_->columnWidth(logical) != w) frozen_->setColumnWidth(logical, w);
  layouting_ = false;
  UpdateFrozenGeometry();
}

void TDBGridEh::UpdateFrozenGeometry() {
  if (!frozen_) return;
  int w = 0;
  // Hidden columns take no space. If nothing frozen is visible, the overlay is hidden altogether.
  for (int i = 0; i < std::min(frozenCols_, columns_->Count()); ++i)
    if (!isColumnHidden(i)) w += columnWidth(i);
  if (w <= 0) {
    frozen_->hide();
    return;
  }
  int fw = frameWidth();
  int x = fw + (indicator_->isVisible() ? indicator_->width() : 0);
  int hh = header_->isVisible() ? header_->height() : 0;
  frozen_->horizontalHeader()->setVisible(header_->isVisible());
  frozen_->horizontalHeader()->setFixedHeight(std::max(hh, 0));
  // The overlay starts at the top of the frame, over the grid's own titles, so its height includes
  // the title row. A frame of 1 and an indicator of 12 put its left edge at 13.
  frozen_->setGeometry(x, fw, std::min(w, viewport()->width()), viewport()->height() + hh);
  frozen_->FollowGrid();
  frozen_->show();
  // The overlay is a sibling of the grid's viewport and must lie above it to cover the columns
  // scrolling beneath.
  frozen_->raise();
}

// The pop-up menu opens where the mouse is: a context menu on the cells reports grid coordinates,
// as one on the titles or the indicator does.
bool TDBGridEh::viewportEvent(QEvent* e) {
  // Wheel events over the frozen columns are forwarded to this viewport, so they end the start
  // phase here as well.
  if (e->type() == QEvent::Wheel) startScroll_ = false;
  if (e->type() == QEvent::ContextMenu && contextMenuPolicy() == Qt::CustomContextMenu) {
    emit customContextMenuRequested(viewport()->mapTo(this, static_cast<QContextMenuEvent*>(e)->pos()));
    // Ends the handling here, so the base class doesn't emit the signal again with viewport
    // coordinates.
    return true;
  }
  return QTableView::viewportEvent(e);
}

void TDBGridEh::changeEvent(QEvent* e) {
  QTableView::changeEvent(e);
  if (e->type() == QEvent::FontChange) ApplyRowHeight();
}

void TDBGridEh::ApplyRowHeight() {
  if (!frozen_) return;  // going down
  // Both views must get the same height, or the frozen cells would drift away from their rows. A
  // font 15 pixels high gives rows of 19.
  int h = fontMetrics().height() + 4;
  indicator_->setDefaultSectionSize(h);
  frozen_->verticalHeader()->setDefaultSectionSize(h);
  UpdateFrozenGeometry();
}

void TDBGridEh::updateGeometries() {
  QTableView::updateGeometries();
  UpdateFrozenGeometry();
}

void TDBGridEh::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  // The columns are fitted to the new width first. The overlay is then measured from them, and the
  // start position is worked out last from the final size.
  FitColumns();
  UpdateFrozenGeometry();
  ApplyStartScroll();
}

void TDBGridEh::showEvent(QShowEvent* e) {
  QTableView::showEvent(e);
  ApplyStartScroll();
}

// A move to a row made before the grid has its size would scroll by the size it had then (a few
// rows high): the rows above the current one would be scrolled away at start. Until the operator
// first scrolls, the grid shows the current row from the top instead, as far down as it needs to.
void TDBGridEh::ApplyStartScroll() {
  if (!frozen_ || !startScroll_ || !isVisible()) return;
  verticalScrollBar()->setValue(0);
  // From the top, EnsureVisible scrolls no further than the current row needs. The base version is
  // called because the grid's own scrollTo would end the start phase.
  if (currentIndex().isValid()) QTableView::scrollTo(currentIndex(), EnsureVisible);
  frozen_->FollowGrid();
}

void TDBGridEh::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // The row markers move with the rows, so the indicator is redrawn after a vertical scroll.
  if (dy) indicator_->viewport()->update();
}

void TDBGridEh::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!isVisible()) {
    // Nothing is scrolled while the grid is hidden. The request is noted, and ApplyStartScroll
    // carries it out on showing.
    startScroll_ = true;
    return;
  }
  startScroll_ = false;
  // A frozen cell is always in view sideways: keep the horizontal position.
  if (index.isValid() && index.column() < frozenCols_) {
    // The base class would scroll sideways to reveal the grid's own copy of the cell, which lies
    // under the overlay, so the old value is saved and restored.
    int h = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(h);
    return;
  }
  QTableView::scrollTo(index, hint);
  // A scrolling cell must not end up under the frozen columns.
  if (index.isValid() && frozen_->isVisible()) {
    int left = visualRect(index).left();
    int covered = frozen_->width();
    // With 100 pixels covered and the cell's left edge at 60, the value drops by 40 and the cell
    // moves right to 100. This relies on horizontal scrolling being counted in pixels.
    if (left < covered) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - covered);
  }
}

// ---- options and looks ----

void TDBGridEh::SetOptions(TDBGridOptions o) {
  if (o == options_) return;
  options_ = o;
  ApplyOptions();
}

void TDBGridEh::SetOptionsEh(TDBGridEhOptions o) {
  if (o == optionsEh_) return;
  optionsEh_ = o;
  ApplyOptions();
}

// Derives headers, resizing, tab movement, selection and frame from the stored settings on each
// call, so setters need only store their value and call it.
void TDBGridEh::ApplyOptions() {
  if (!frozen_) return;  // going down
  header_->setVisible(options_.Contains(dgTitles));
  indicator_->setVisible(options_.Contains(dgIndicator));
  auto mode = options_.Contains(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed;
  header_->setSectionResizeMode(mode);
  frozen_->horizontalHeader()->setSectionResizeMode(mode);
  setTabKeyNavigation(options_.Contains(dgTabs));
  setSelectionBehavior(options_.Contains(dgRowSelect) ? SelectRows : SelectItems);
  setFrameShape(flat_ ? QFrame::Box : QFrame::StyledPanel);
  setFrameShadow(ctl3D_ && !flat_ ? QFrame::Sunken : QFrame::Plain);
  updateGeometries();
  Invalidate();
}

void TDBGridEh::SetReadOnly(bool on) { readOnly_ = on; }

void TDBGridEh::SetFlat(bool on) {
  if (on == flat_) return;
  flat_ = on;
  ApplyOptions();
}

void TDBGridEh::SetCtl3D(bool on) {
  if (on == ctl3D_) return;
  ctl3D_ = on;
  ApplyOptions();
}

void TDBGridEh::ApplyColor(const QColor& c) {
  TWinControl::ApplyColor(c);
  // An invalid colour means none was chosen, and the cells take the palette's base colour.
  cellColor_ = c.isValid() ? c : palette().color(QPalette::Base);
  Invalidate();
}

void TDBGridEh::SetFrozenCols(int n) {
  n = std::max(0, n);
  if (n == frozenCols_) return;
  frozenCols_ = n;
  SyncColumnLayout();
}

void TDBGridEh::SetTitleFont(const QFont& f) {
  if (!frozen_) return;  // going down
  titleFont_ = f;
  header_->setFont(f);
  frozen_->horizontalHeader()->setFont(f);
  // The height of the title row depends on its font, so the viewport and the overlay have to be
  // placed again.
  updateGeometries();
}

void TDBGridEh::SetAutoFitColWidths(bool on) {
  if (on == autoFitColWidths_) return;
  autoFitColWidths_ = on;
  // Switching the fit off also works through this call: it sets the columns' own widths first, and
  // FitColumns then returns without changing them.
  SyncColumnLayout();
}

int TDBGridEh::SelectedIndex() const {
  if (currentIndex().isValid()) return currentIndex().column();
  return selectedCol_ < columns_->Count() ? selectedCol_ : -1;
}

void TDBGridEh::SetSelectedIndex(int index) {
  if (index < 0 || index >= columns_->Count()) return;
  selectedCol_ = index;
  // Without a current row the column is only remembered, and SyncCurrentFromDataSet uses it once a
  // record becomes current.
  if (currentRow_ >= 0) {
    syncing_ = true;
    selectionModel()->setCurrentIndex(model_->index(currentRow_, index), QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
  }
  Invalidate();
}

TField* TDBGridEh::SelectedField() const {
  TColumnEh* c = columns_->Items(SelectedIndex());
  return c ? c->Field() : nullptr;
}

void TDBGridEh::Invalidate() {
  // The grid, the overlay and the indicator paint on separate viewports, so each needs its own
  // request. These are queued by Qt, whereas Repaint also draws at once.
  viewport()->update();
  if (frozen_ && frozen_->isVisible()) frozen_->viewport()->update();
  indicator_->viewport()->update();
}

void TDBGridEh::Repaint() {
  Invalidate();
  viewport()->repaint();
  if (frozen_ && frozen_->isVisible()) frozen_->viewport()->repaint();
  indicator_->viewport()->repaint();
  header_->viewport()->repaint();
}

// ---- coordinates ----

TGridCoord TDBGridEh::MouseCoord(int x, int y) const {
  // Takes a point in grid widget coordinates and counts the title row and the indicator column as
  // cells, hence the offsets added to the view's indexes. A point outside the cells gives the
  // default coordinate.
  const QRect vp = viewport()->geometry();
  int row = -1;
  if (header_->isVisible() && y >= header_->geometry().top() && y <= header_->geometry().bottom()) {
    row = 0;
  } else if (y >= vp.top() && y <= vp.bottom()) {
    int r = rowAt(y - vp.top());
    if (r >= 0) row = r + TitleOffset();
  }
  int col = -1;
  const QRect ind = indicator_->geometry();
  if (indicator_->isVisible() && x >= ind.left() && x <= ind.right()) {
    // The overlay is tested before the viewport because it lies on top: at such a point the grid's
    // own columnAt would name a column hidden beneath it.
    col = 0;
  } else if (frozen_->isVisible() && x >= frozen_->geometry().left() && x <= frozen_->geometry().right()) {
    int c = frozen_->columnAt(x - frozen_->geometry().left());
    if (c >= 0) col = c + IndicatorOffset();
  } else if (x >= vp.left() && x <= vp.right()) {
    int c = columnAt(x - vp.left());
    if (c >= 0) col = c + IndicatorOffset();
  }
  if (row < 0 || col < 0) return {};
  return {col, row};
}

QRect TDBGridEh::CellRect(int acol, int arow) const {
  const QRect vp = viewport()->geometry();
  int top, height;
  // Reverses the offsets of MouseCoord, so a negative result means the title row, and likewise the
  // indicator for the column below. A part that isn't shown gives an empty rectangle.
  int r = arow - TitleOffset();
  if (r < 0) {
    if (!header_->isVisible()) return {};
    top = header_->geometry().top();
    height = header_->height();
  } else {
    if (r >= model_->Rows()) return {};
    top = vp.top() + rowViewportPosition(r);
    height = rowHeight(r);
  }
  int left, width;
  int c = acol - IndicatorOffset();
  if (c < 0) {
    if (!indicator_->isVisible()) return {};
    left = indicator_->geometry().left();
    width = indicator_->width();
  } else {
    if (c >= columns_->Count() || isColumnHidden(c)) return {};
    // The grid's copy of a frozen column scrolls sideways with the rest, so the position of the
    // visible one is read from the overlay.
    if (c < frozenCols_ && frozen_->isVisible()) left = frozen_->geometry().left() + frozen_->columnViewportPosition(c);
    else left = vp.left() + columnViewportPosition(c);
    width = columnWidth(c);
  }
  return QRect(left, top, width, height);
}
