// Filtering of the loaded rows through the find action.

#include "listframe/Base_ListFrame.h"

void TBaseListFrame::acFindExecute(QObject*) {}

bool TBaseListFrame::MatchCondition(const QString&, const QString&, const QString&, bool) { return false; }

void TBaseListFrame::MatchPickListKeys(TDBGridEh*, int, const QString&, const QString&, QString& Keys) { Keys.clear(); }
