#pragma once
// The common ancestor of the module's modal dialogs: head strip with a description, foot strip
// with OK and Cancel, tab order by position, the host's skin, and the operations subclasses run
// on their own controls (read-only switching, required-field checks, filling from a recordset).

#include <QChar>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/data/Recordset.h"
#include "platform/data/Variant.h"
#include "platform/ui/Form.h"

class QWidget;
class TBevel;
class TBitBtn;
class TImage;
class TLabel;
class TPanel;

class TBaseDialogForm : public TForm {
  Q_OBJECT
 public:
  // Builds the layout and binds OnCreate and OnShow. Like every form, the subclass calls DoCreate()
  // at the end of its own constructor, once its layout is complete.
  explicit TBaseDialogForm(QObject* AOwner = nullptr);
  ~TBaseDialogForm() override;

  // Components, in creation order.
  TBevel* Bevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TPanel* PanelFoot = nullptr;
  TBitBtn* BBtnOK = nullptr;
  TBitBtn* BBtnCancel = nullptr;
  TPanel* PanelHead = nullptr;
  TImage* imgbg = nullptr;
  TImage* ImageTool = nullptr;
  TLabel* LabelTitle = nullptr;
  TLabel* LabelDesc = nullptr;
  TLabel* lblSubTitleBottomLine = nullptr;

  // Handlers; a subclass's own handlers call these first.
  void FormShow(QObject* Sender);
  void FormCreate(QObject* Sender);
  void FormKeyPress(QObject* Sender, QChar& Key);
  void DatePickerChange(QObject* Sender);

 protected:
  void ArrangeTabOrder();
  void SetControlReadOnly(QObject* AControl, bool AReadOnly);
  void SetControlsReadOnly(const QList<QObject*>& AControls, bool AReadOnly);
  void SetFormReadOnly();
  bool CheckRequired(const QList<QObject*>& AControls);
  void FillControls(const RecordsetPtr& ARecordset, const QList<QObject*>& AControls, const QStringList& AFields);

 private:
  void FocusFirstField();
  void ArrangeReadingOrder(QWidget* AParent);
  void SetChildrenReadOnly(QWidget* AParent);
};

// The light grey of controls switched to read-only.
constexpr int kReadOnlyColor = 0xF0F0F0;
