#pragma once
// The data grid: a read-mostly table over the dataset of a TDataSource, with columns bound to
// fields by name, a title row with sort markers and title buttons, an indicator column, frozen
// columns, owner-drawn cells and the grid library's events.

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QPointer>
#include <QTableView>

#include "platform/grid/ColumnEh.h"
#include "platform/grid/GridTypes.h"
#include "platform/grid/UiTypes.h"
#include "platform/ui/Control.h"
#include "platform/ui/Event.h"

class QPainter;
class TDataSet;
class TDataSource;
class TField;
class TPopupMenu;

Q_DECLARE_OPAQUE_POINTER(TDataSource*)
Q_DECLARE_METATYPE(TDataSource*)

// The font and colour a cell is written in (the grid library's font object of a cell).
struct TCellFont {
  QFont Font;
  TColor Color = clWindowText;
  bool Bold() const { return Font.bold(); }
  void SetBold(bool on) { Font.setBold(on); }
};

// The canvas the grid paints a cell on; the draw-column-cell event paints with it, over what the
// grid drew. Brush and font are those the cell-parameter events chose.
class TGridCanvas {
 public:
  QPainter* Painter() const { return painter_; }
  TColor BrushColor() const { return brush_; }
  void SetBrushColor(TColor c) { brush_ = c; }
  TCellFont& Font() { return font_; }
  void FillRect(const QRect& r) const;
  // Qt alignment and text flags (Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine ...).
  void DrawText(const QRect& r, const QString& text, int flags) const;

 private:
  QPainter* painter_ = nullptr;
  TColor brush_ = clWindow;
  TCellFont font_;
  friend class TDBGridEh;
};

// Reports the record number of the row being painted, -1 outside painting.
class TDBSumListProducer {
 public:
  int RecNo() const { return recNo_; }

 private:
  int recNo_ = -1;
  friend class TDBGridEh;
};

using TDBGridEhKeyEvent = TEvent<QObject*, int&, TShiftState>;                    // sender, key (in/out), shift
using TDBGridEhTitleClickEvent = TEvent<TColumnEh*>;                              // column
using TDBGridEhTitleBtnClickEvent = TEvent<QObject*, int, TColumnEh*>;            // sender, acol, column
// sender, button, shift (keys and the mouse buttons held: ssLeft, ssRight, ssMiddle; ssDouble on the
// second press of a double click), x, y in grid client coordinates
using TDBGridEhMouseEvent = TEvent<QObject*, TMouseButton, TShiftState, int, int>;
// sender, column, font (in/out), background (in/out), state
using TGetCellEhParamsEvent = TEvent<QObject*, TColumnEh*, TCellFont&, TColor&, TGridDrawState>;
// sender, the cell's rectangle in the painter's coordinates, data column (index in Columns),
// column, state; paints with Canvas()
using TDrawColumnEhCellEvent = TEvent<QObject*, const QRect&, int, TColumnEh*, TGridDrawState>;

class TDBGridEh : public QTableView, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
  Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
  Q_PROPERTY(int FrozenCols READ FrozenCols WRITE SetFrozenCols)
  Q_PROPERTY(int FooterColor READ FooterColor WRITE SetFooterColor)
  Q_PROPERTY(QFont TitleFont READ TitleFont WRITE SetTitleFont)
  Q_PROPERTY(QFont FooterFont READ FooterFont WRITE SetFooterFont)
  Q_PROPERTY(int SelectedIndex READ SelectedIndex WRITE SetSelectedIndex)
  Q_PROPERTY(bool AutoFitColWidths READ AutoFitColWidths WRITE SetAutoFitColWidths)

 public:
  explicit TDBGridEh(QWidget* parent = nullptr);
  ~TDBGridEh() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const;  // the data source's dataset, nullptr when none

  TColumnsEh* Columns() const { return columns_.get(); }

  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions o);
  TDBGridEhOptions OptionsEh() const { return optionsEh_; }
  void SetOptionsEh(TDBGridEhOptions o);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  bool Flat() const { return flat_; }
  void SetFlat(bool on);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool on);
  // The first FrozenCols columns stay in place while the others scroll sideways.
  int FrozenCols() const { return frozenCols_; }
  void SetFrozenCols(int n);
  TColor FooterColor() const { return footerColor_; }
  void SetFooterColor(TColor c) { footerColor_ = c; }
  QFont TitleFont() const { return titleFont_; }
  void SetTitleFont(const QFont& f);
  QFont FooterFont() const { return footerFont_; }
  void SetFooterFont(const QFont& f) { footerFont_ = f; }
  bool AutoFitColWidths() const { return autoFitColWidths_; }
  void SetAutoFitColWidths(bool on);
  // PopupMenu / SetPopupMenu: TControl's; the menu pops up over the grid with it as the
  // menu's pop-up component.

  // The current column (index in Columns) and its field.
  int SelectedIndex() const;
  void SetSelectedIndex(int index);
  TField* SelectedField() const;

  // Grid cell at client point (x, y): row 0 is the title row while titles show, column 0 the
  // indicator while it shows. Data columns count every column of Columns, hidden ones as cells of
  // no width, so Columns()->Items(X - IndicatorOffset()) is the column under the point.
  TGridCoord MouseCoord(int x, int y) const;
  // The rectangle of a grid cell in client coordinates (empty when it is not on screen).
  QRect CellRect(int acol, int arow) const;
  int IndicatorOffset() const { return options_.Contains(dgIndicator) ? 1 : 0; }
  int TitleOffset() const { return options_.Contains(dgTitles) ? 1 : 0; }

  // The text the grid shows in column acol for record recNo (pick-list captions, not keys); the
  // record is presented as the current one meanwhile, as in painting.
  QString CellText(int acol, int recNo);
  // The row (0-based record position) the grid shows as current, -1 when none.
  int CurrentRow() const;
  // The parameters painting uses for column acol of record recNo (colours, font, text, check
  // state), the cell-parameter events run with the record presented; state receives the draw
  // state. Null when there is no such column or record.
  std::optional<TColCellParamsEh> CellParams(int acol, int recNo, TGridDrawState* state = nullptr);

  TDBSumListProducer* SumList() { return &sumList_; }
  TGridCanvas* Canvas() { return &canvas_; }
  void Invalidate();
  void Repaint();

  // Check boxes drawn from a bitmap cache when on; the owner switches it off before drawing its own.
  static bool UseButtonsBitmapCache;

  TNotifyEvent OnDblClick;
  TDBGridEhKeyEvent OnKeyDown;
  TDBGridEhTitleClickEvent OnTitleClick;
  TDBGridEhTitleBtnClickEvent OnTitleBtnClick;
  TDBGridEhMouseEvent OnMouseDown;
  TGetCellEhParamsEvent OnGetCellParams;
  TDrawColumnEhCellEvent OnDrawColumnCell;
  // Columns whose cells OnDrawColumnCell paints whole (background and content): the grid leaves
  // those cells to it rather than drawing them first only to be painted over.
  std::function<bool(const TColumnEh*)> OwnerPaintsWholeCell;

  // Internal to the grid's model and views.
  class Model;
  class FrozenView;
  class Header;
  class Indicator;
  class Delegate;
  void PaintDataCell(QPainter* p, const QRect& rect, int row, int col);
  TGridDrawState DrawStateOf(int row, int col) const;
  TColCellParamsEh PresentedCellParams(TColumnEh* c, TGridDrawState state);
  void ColumnChanged(TColumnEh* c, int what);
  void ColumnsInserted(int index);
  void ColumnsRemoved(int index);
  void ColumnMoved(int from, int to);
  void HandleMousePress(QWidget* source, QMouseEvent* e);
  void HandleMouseDouble(QWidget* source, QMouseEvent* e);
  void HandleTitleClick(int section);
  void MoveToRow(int row);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void ApplyColor(const QColor& c) override;
  void scrollContentsBy(int dx, int dy) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void updateGeometries() override;
  bool viewportEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void DataChanged(int event);
  void SyncCurrentFromDataSet();
  void SyncColumnLayout();
  void UpdateFrozenGeometry();
  void ApplyStartScroll();
  void ApplyOptions();
  void ApplyRowHeight();
  void FitColumns();
  void SectionResized(int logical, int oldSize, int newSize);
  void DoMouseDown(TMouseButton button, TShiftState shift, QPoint gridPos);

  TDataSource* dataSource_ = nullptr;
  int listenerId_ = 0;
  std::shared_ptr<QPointer<TDBGridEh>> alive_;
  std::unique_ptr<TColumnsEh> columns_;
  Model* model_ = nullptr;
  FrozenView* frozen_ = nullptr;
  Header* header_ = nullptr;
  Indicator* indicator_ = nullptr;
  Delegate* delegate_ = nullptr;
  TDBGridOptions options_;
  TDBGridEhOptions optionsEh_;
  bool readOnly_ = false;
  bool flat_ = false;
  bool ctl3D_ = true;
  QColor cellColor_;       // the default cell background: Color as a Qt colour
  TColor footerColor_ = clWindow;
  QFont titleFont_;
  QFont footerFont_;
  int frozenCols_ = 0;
  bool autoFitColWidths_ = false;
  TDBSumListProducer sumList_;
  TGridCanvas canvas_;
  int currentRow_ = -1;
  int selectedCol_ = 0;
  bool errorPending_ = false;
  bool syncing_ = false;   // the dataset and the view's current row are being brought together
  bool layouting_ = false; // column widths are being applied to the views
  bool startScroll_ = false; // a row was made current while hidden; cleared by the first input
};

// The grid library's button drawing, here the check box of a check-box cell: a box in rect on
// parentColor, flat or sunken, enabled or greyed, in the given state.
void PaintButtonControlEh(QPainter* p, const QRect& rect, TColor parentColor, bool flat,
                          bool enabled, TCheckBoxState state);
