// The base dialog checks and fills the searchable combo through its paired value.

#include <gtest/gtest.h>

#include <QApplication>

#include "controls/qvComboBoxValueEn.h"
#include "dialogs/Base_DlgForm.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "tests/controls/qstring_print.h"

namespace {

class Dialog : public TBaseDialogForm {
 public:
  Dialog() : TBaseDialogForm(nullptr) { DoCreate(); }
  using TBaseDialogForm::CheckRequired;
  using TBaseDialogForm::FillControls;
  using TBaseDialogForm::SetControlReadOnly;
};

RecordsetPtr People() {
  std::vector<RsField> f(2);
  f[0] = {"vc_code", ftWideString};
  f[1] = {"vc_name", ftWideString};
  RecordsetPtr rs = Recordset::Create(f);
  rs->AddRow({"u1", "张三"});
  rs->AddRow({"u2", "李四"});
  rs->AddRow({"u3", "王五"});
  return rs;
}

TEST(DialogRecognition, RequiredAndFilledThroughTheValue) {
  QStringList boxes;
  Application()->MessageBoxHook = [&](const QString& text, const QString& caption, int style) {
    boxes << caption + "|" + QString::number(style) + "|" + text;
    return IDOK;
  };
  Dialog d;
  auto* label = new TLabel(&d);
  label->SetAutoSize(false);
  label->SetCaption("＊负责人");
  label->SetBounds(10, 60, 48, 12);
  auto* cb = new TqvComboBoxValueEn(&d);
  cb->SetName("cbbFZR");
  cb->SetBounds(70, 56, 150, 20);
  cb->SetKeyField("vc_code");
  cb->SetListFields({"vc_code", "vc_name"});
  cb->SetConnecttDBQuery(false);
  cb->SetSourceRecordset(People());
  cb->SetViewRecordCount(1);
  cb->LoadItems("");
  d.show();
  d.Activate();
  QApplication::processEvents();

  // A text that pairs with no value counts as empty.
  cb->SetText("u1");
  EXPECT_FALSE(d.CheckRequired({cb}));
  EXPECT_EQ(boxes, QStringList{"提示|48|请输入『负责人』"});
  EXPECT_TRUE(cb->Focused());

  // Filling selects the record by its value, adding it at the top when it is not loaded.
  RecordsetPtr row = Recordset::Create({{"vc_fzr", ftWideString}});
  row->AddRow({"u3"});
  d.FillControls(row, {cb}, {"vc_fzr"});
  EXPECT_EQ(cb->GetValue(), "u3");
  EXPECT_EQ(cb->Text(), "u3 王五");
  EXPECT_EQ(cb->Items()->ToStringList(), (QStringList{"u3 王五", "u1 张三"}));
  boxes.clear();
  EXPECT_TRUE(d.CheckRequired({cb}));
  EXPECT_TRUE(boxes.isEmpty());

  // Read-only through the published property: out of play for the check, grey, refusing keys.
  d.SetControlReadOnly(cb, true);
  EXPECT_TRUE(cb->ReadOnly());
  EXPECT_EQ(cb->Color(), 0xF0F0F0);
  cb->SetItemIndex(-1);
  EXPECT_TRUE(d.CheckRequired({cb}));
  Application()->MessageBoxHook = nullptr;
}

}  // namespace
