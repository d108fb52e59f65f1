# bench_server: "Get_Ztfzrwh_List" over 100,000 assignments beside the same SELECT through sqlite3;
# a 500,000-attribute parameter text and a 40,000-attribute recordset row.
add_executable(bench_server ${CMAKE_CURRENT_SOURCE_DIR}/bench_server.cpp)
target_link_libraries(bench_server PRIVATE qvserverlib qvdata SQLite::SQLite3 pugixml::pugixml benchmark::benchmark)
