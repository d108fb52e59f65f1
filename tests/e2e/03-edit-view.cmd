# Changing the person of one ticked row, and viewing it read-only.
select :TFrmZTFZRWH_Container/cbztbh 1,2
update
actions :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 1
update
actions :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List
click :TFrmZTFZRWH_Container/btnEdit
get @modal Caption
get @modal/cbZT ReadOnly
get @modal/cbZT ComboValue
get @modal/cbbFZR CurrentValue
select @modal/cbbFZR chenjing
click @modal/BBtnOK
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 1
click :TFrmZTFZRWH_Container/BtnOpen
get @modal Caption
get @modal/BBtnOK Visible
get @modal/BBtnCancel Caption
get @modal/cbbFZR ReadOnly
get @modal/cbbFZR CurrentValue
click @modal/BBtnCancel
# A double click on a row views it too.
grid-dblclick :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 2 1
get @modal Caption
click @modal/BBtnCancel
quit
