# Deleting one ticked row (cancelled, then confirmed) and a batch of ticked rows.
select :TFrmZTFZRWH_Container/cbztbh 1,2,4,5
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 1
answer 2
click :TFrmZTFZRWH_Container/btnDel
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
answer 1
click :TFrmZTFZRWH_Container/btnDel
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 1
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 2 1 left ctrl
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 3 1 left ctrl
# Without an answer the question's default button, Cancel, is taken.
click :TFrmZTFZRWH_Container/btnDel
answer 1
click :TFrmZTFZRWH_Container/btnDel
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
quit
