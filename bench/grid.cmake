# bench_grid: scrolling and repainting one screen of a 100,000-row data grid beside a QTableView over
# a QStandardItemModel with the same texts; exporting the 100,000 rows to .xlsx (time, peak memory).
add_executable(bench_grid ${CMAKE_CURRENT_SOURCE_DIR}/bench_grid.cpp)
target_link_libraries(bench_grid PRIVATE qvreports qvgrid qvui qvdata Qt6::Widgets Qt6::Gui benchmark::benchmark)
