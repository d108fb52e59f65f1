# The console's own commands over the real window: the components below a panel, properties,
# actions, the navigation tree, grid keys, the row menu, typing into a dialog, screenshots, the
# command list, and mistakes, which are reported without ending the console.
#= grid.png
tree :TFrmZTFZRWH_Container/Panel1
tree :TFrmZTFZRWH_Container/Panel2
tree-select :TFrmZTFZRWH_Container/tvYwlb 账套负责人维护
tree-select :TFrmZTFZRWH_Container/tvYwlb 没有这个节点
select :TFrmZTFZRWH_Container/cbztbh 1,2,4
set :TFrmZTFZRWH_Container/lblZTBH Caption "选择 账套"
get :TFrmZTFZRWH_Container/lblZTBH Caption
set :TFrmZTFZRWH_Container/lblZTBH Visible maybe
set :TFrmZTFZRWH_Container/lblZTBH NoSuch 1
execute :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/acRefresh
execute :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
# The Delete key asks first; Cancel keeps the row, then the row menu deletes it with OK. An answer
# the box has no button for is reported, and the box takes its default (Cancel).
grid-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 2 1
answer 2
grid-key :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 Delete
answer 6
grid-key :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 Delete
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
answer 1
menu-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 删除
grid :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1
menu-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 撤回
menu-click :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 没有
# Typing and keys in the add dialog: Enter takes the typed name and presses 确定; Escape closes
# it as Cancel.
click :TFrmZTFZRWH_Container/btnAdd
type @modal/cbbFZR 王芳
key @modal/cbbFZR Return
click :TFrmZTFZRWH_Container/btnAdd
type @modal/cbbFZR 王芳
key @modal/cbbFZR Down
get @modal/cbbFZR Text
key @modal/cbbFZR Hyper
key @modal Escape
screenshot :TFrmZTFZRWH_Container/:TFram_ZTFZRWH_List/DBGridEh1 grid.png
screenshot :TFrmZTFZRWH_Container/nothing nothing.png
frobnicate
get :TFrmZTFZRWH_Container/btnAdd
# The commands with their arguments; one of them alone.
help
help grid-cell
quit
