#pragma once
// The maintenance window's status line: the rows shown, loaded and ticked, a short message after a
// save, delete, export or import, and 打开 for the file the message names.

#include <memory>

#include <QString>

#include "platform/data/Recordset.h"

class QWidget;
class TBaseListFrame;
class TLabel;
class TPanel;
class TSpeedButton;

class TZTFZRWHStatusLine {
 public:
  // Builds the panel (aligned to the bottom) and its controls on owner.
  explicit TZTFZRWHStatusLine(QWidget* owner);

  TPanel* Panel = nullptr;
  TLabel* Counts = nullptr;
  TLabel* Message = nullptr;
  TSpeedButton* OpenFile = nullptr;

  void ShowMessage(const QString& text, const QString& file);
  QString MessageText() const { return FText; }
  QString File() const { return FFile; }
  // The counts of frame's rows (none without a frame); laid out again only when they change.
  void UpdateCounts(TBaseListFrame* frame);

 private:
  void Layout();
  QString FText, FFile;
  int FLoadedRows = 0;
  std::weak_ptr<Recordset> FLoadedOf;  // the recordset FLoadedRows counts
  uint64_t FLoadedVersion = 0;  // its rows as counted (rows change in place too)
};
