/*
 * Sets the combo up first and loads its rows afterwards, so that a store that cannot be opened or
 * read still yields a widget, returned early with the reason as its hint.
 */
#include "tools/GalleryUserCombo.h"

#include <string>
#include <utility>
#include <vector>

#include "controls/qvComboBoxValueEn.h"
#include "services/dataaccess/DataAccess.h"

TqvComboBoxValueEn* MakeGalleryUserCombo(QWidget* parent) {
  auto* cb = new TqvComboBoxValueEn(parent);
  cb->SetName("cbbFZR");
  cb->SetKeyField("vc_code");
  cb->SetListFields({"vc_code", "vc_name"});
  cb->SetConnecttDBQuery(false);
  cb->SetDropDownAutoWidth(true);

  std::string error;
  if (!DataAccessOpen()) {
    const std::string conn = EnsureDefaultStore(&error);
    if (conn.empty() || !OpenDataAccess(conn, "admin", &error)) {
      cb->SetHint(QString::fromStdString("没有用户：" + error));
      cb->SetShowHint(true);
      return cb;
    }
  }
  std::vector<std::pair<std::string, std::string>> users;
  // Only a negative result counts as failure; zero or more goes on to fill the list.
  if (DataAccessDictionary("用户列表", users) < 0) {
    cb->SetHint("没有用户：读取“用户列表”失败");
    cb->SetShowHint(true);
    return cb;
  }
  // The column names must match the key field and list fields set above.
  RecordsetPtr rs = Recordset::Create({{"vc_code", ftWideString}, {"vc_name", ftWideString}});
  for (const auto& [code, name] : users) rs->AddRow({code, name});
  cb->SetSourceRecordset(rs);
  cb->SetHint("输入编号或姓名的一部分");
  cb->SetShowHint(true);
  return cb;
}
