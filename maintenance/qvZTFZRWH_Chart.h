#pragma once
// Two small charts painted with QPainter: horizontal bars (a label, a value and its share each)
// and columns stacked by kind (one per day, with a legend). Both paint into any rectangle, so the
// window, the printer and a picture file share one drawing; a click reports the bar under it.

#include <array>
#include <functional>
#include <vector>

#include <QColor>
#include <QDate>
#include <QString>
#include <QWidget>

struct TChartBar {
  QString key;  // what a click reports besides the position
  QString label;
  int value = 0;
  QColor color;
};

class TBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit TBarChart(QWidget* parent = nullptr);

  // total: what the shares are of (0: no shares).
  void SetBars(std::vector<TChartBar> bars, int total);
  const std::vector<TChartBar>& Bars() const { return FBars; }
  int Total() const { return FTotal; }
  // "张三  3（60.0%）": what stands beside bar i.
  QString BarText(int i) const;
  // The row of bar i and the bar itself, in the widget's coordinates.
  QRect RowRect(int i) const;
  QRect BarRect(int i) const;
  int BarAt(const QPoint& p) const;  // -1 off every bar's row
  static constexpr int kRowHeight = 24;

  void Paint(QPainter& p, const QRect& area) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {200, kRowHeight + 8}; }

  std::function<void(int)> OnBarClick;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  int LabelWidth() const;
  QRect RowIn(const QRect& area, int i) const;
  QRect BarIn(const QRect& area, int i) const;
  std::vector<TChartBar> FBars;
  int FTotal = 0;
  int FMax = 0;
  // Measuring every label takes milliseconds over a few thousand people, and layout and painting
  // ask often: kept until the bars or the font change. -1: not measured.
  mutable int FLabelWidth = -1;
};

class TStackChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kKinds = 6;
  using Counts = std::array<int, kKinds>;
  explicit TStackChart(QWidget* parent = nullptr);

  void SetKinds(const std::array<QString, kKinds>& names, const std::array<QColor, kKinds>& colors);
  void SetDays(std::vector<QDate> days, std::vector<Counts> counts);
  const std::vector<QDate>& Days() const { return FDays; }
  const std::vector<Counts>& DayCounts() const { return FCounts; }
  const std::array<QString, kKinds>& KindNames() const { return FNames; }
  const std::array<QColor, kKinds>& KindColors() const { return FColors; }
  // The column of day i (all its kinds) and its part of one kind, in the widget's coordinates.
  QRect ColumnRect(int i) const;
  QRect PartRect(int i, int kind) const;
  int DayAt(const QPoint& p) const;  // -1 off every day
  int Scale() const;  // the count the top of the plot stands for

  void Paint(QPainter& p, const QRect& area) const;
  QSize sizeHint() const override { return {640, 220}; }

  std::function<void(int)> OnDayClick;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  QRect PlotIn(const QRect& area) const;
  QRect ColumnIn(const QRect& area, int i) const;
  QRect PartIn(const QRect& area, int i, int kind) const;
  std::array<QString, kKinds> FNames;
  std::array<QColor, kKinds> FColors;
  std::vector<QDate> FDays;
  std::vector<Counts> FCounts;
};
