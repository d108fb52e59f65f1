# Sorting by title clicks, and ticking rows with plain, Ctrl and Shift clicks and the tick title.
select :TFrmZTFZRWH_Container/cbztbh 1,2,4,5,7
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 0 3
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 0 3
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 0 2
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 2 1
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 4 1 left ctrl
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 2 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 3 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 4 0
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 5 1 left shift
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 2 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 3 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 4 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 5 0
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 3 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 3 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 3 2
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 0 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 4 0
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 0 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 1 0
grid-cell :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 5 0
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 2 2 right
menu :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
quit
