# bench_scale: the one table of bench/run: the list window's hot paths over 100,000 assignments beside
# Qt's own and the plain alternatives, in one process; bench_scale_helper: the programs it starts
# (a minimal Qt program with an empty QTableView, the two peak-memory probes, a PostgreSQL load client).
set(_scale_libs qvmaintenance qvlistframe qvdialogs qvcontrols qvservicesui qvreports qvgrid qvservices
    qvdataaccess qvpubutils qvui qvdata qvserverlib Qt6::Widgets Qt6::Sql SQLite::SQLite3 PostgreSQL::PostgreSQL ${XLSXWRITER_LIB})
add_executable(bench_scale ${CMAKE_CURRENT_SOURCE_DIR}/bench_scale.cpp)
target_link_libraries(bench_scale PRIVATE ${_scale_libs} benchmark::benchmark)
add_executable(bench_scale_helper ${CMAKE_CURRENT_SOURCE_DIR}/bench_scale_helper.cpp)
target_link_libraries(bench_scale_helper PRIVATE ${_scale_libs})
add_dependencies(bench_scale bench_scale_helper)
add_dependencies(bench_scale qvCommon qvSkin qvpgstore)
