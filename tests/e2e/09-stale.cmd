# Another operator changes the store between this operator's reading of the list and the write.
# `call` stands in for the other operator here (the window tests run a second process). Each
# write names the person the row showed, so the other operator's change stays and the window says so.
select :TFrmZTFZRWH_Container/cbztbh 1,2,4,5
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 1
# The other operator gives account set 1 to 陈静 while it is being edited here.
click :TFrmZTFZRWH_Container/btnEdit
get @modal/cbbFZR CurrentValue
call Update_Ztfzrwh "<param FundID=\"1\" FZR=\"chenjing\"/>"
select @modal/cbbFZR zhangwei
click @modal/BBtnOK
get @modal/cbbFZR CurrentValue
click @modal/BBtnCancel
# The list is read again: 陈静, and the tick stayed on account set 1.
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 0
# A batch delete of three rows; meanwhile the other operator deletes one and reassigns another.
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 2 1
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 3 1 left ctrl
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 4 1 left ctrl
call delete_Ztfzrwh_item "<param FundID=\"2\"/>"
call Update_Ztfzrwh "<param FundID=\"4\" FZR=\"lina\"/>"
answer 1
click :TFrmZTFZRWH_Container/btnDel
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
# Editing (F2) a row the other operator deleted: said, no empty dialog, the list read again.
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 1
call delete_Ztfzrwh_item "<param FundID=\"1\"/>"
grid-key :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 f2
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
quit
