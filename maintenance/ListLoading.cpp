#include "maintenance/ListLoading.h"

#include <QString>

#include "platform/data/DataSet.h"
#include "platform/data/Variant.h"
#include "platform/grid/ColumnEh.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/MsgBox.h"

bool FillAccountLookup(TColumnEh* column, std::string& error) {
  Variant result;
  error.clear();
  if (BussinessMethod("Get_fundinfo_ztfzr", "", result, error) < 0) return false;
  RecordsetPtr rs = XmlToRecordSet(result.ToString());
  if (!rs || rs->RecordCount() <= 0) return true;
  column->KeyList().BeginUpdate();
  column->PickList().BeginUpdate();
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    column->KeyList().Add(TzxADOData::GetFieldValue(*rs, "l_ztbh").ToString());
    column->PickList().Add(TzxADOData::GetFieldValue(*rs, "vc_name").ToString());
  }
  column->PickList().EndUpdate();
  column->KeyList().EndUpdate();
  return true;
}

bool LoadRows(const std::string& method, const std::string& params, TADODataSet& into, const QString& caption) {
  Variant result;
  std::string error;
  if (BussinessMethod(method, params, result, error) < 0) {
    qvMsgBox(QString::fromStdString(error), caption, MB_ICONSTOP);
  } else if (RecordsetPtr rs = XmlToRecordSet(result.TextView())) {
    result = Variant();  // a long list's answer text goes before the dataset opens
    into.SetRecordset(rs);
    return true;
  } else {
    // An answer that is not a recordset keeps the rows shown instead of emptying the list silently.
    qvMsgBox(QString("服务器返回的数据无法读取"), caption, MB_ICONSTOP);
  }
  return false;
}
