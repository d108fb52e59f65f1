#pragma once
// The pictures of the module: 31 tool images (36 × 34), 4 tree images (20 × 20) and the dialog's
// tool bitmap "MAP_TOOLS" (48 × 47), drawn once when first asked for.

#include <QPixmap>
#include <QString>

class QObject;
class TImageList;

// Indexes the forms use.
enum TToolImage {
  tiDelete = 0, tiVerify = 1, tiUnVerify = 2, tiClose = 3, tiSave = 4, tiUndo = 5, tiCopy = 6, tiPaste = 7,
  tiEdit = 8, tiExport = 9, tiImport = 10, tiFind = 11, tiFilter = 12, tiFirst = 13, tiPrior = 14, tiNew = 15,
  tiNext = 16, tiView = 17, tiLast = 18, tiPrint = 19, tiRefresh = 20, tiHelp = 21, tiSettings = 22,
  tiUser = 23, tiUsers = 24, tiLock = 25, tiUnlock = 26, tiCalendar = 27, tiChart = 28, tiFolder = 29,
  tiOk = 30, tiToolImageCount = 31
};
enum TTreeImage { trRoot = 0, trCategory = 1, trModule = 2, trModuleSelected = 3, trTreeImageCount = 4 };

TImageList* ToolImages(QObject* parent = nullptr);  // a new list of the 31 tool images
TImageList* TreeImages(QObject* parent = nullptr);  // a new list of the 4 tree images
QPixmap ToolImage(int index);
QPixmap TreeImage(int index);
QString ToolImageName(int index);
// The resource ":/MAP_TOOLS.png", or the same picture drawn when the resource is missing.
QPixmap MapToolsBitmap();
QPixmap DrawMapTools();
