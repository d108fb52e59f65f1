# bench_bulk: the import preview and the import's apply at 100,000 rows beside libzip + pugixml and
# plain SQLite inserts (bench/run prints its table after bench_scale's).
add_executable(bench_bulk ${CMAKE_CURRENT_SOURCE_DIR}/bench_bulk.cpp)
target_link_libraries(bench_bulk PRIVATE qvservices qvserverlib qvdata SQLite::SQLite3 PkgConfig::LIBZIP
  pugixml::pugixml ${XLSXWRITER_LIB} benchmark::benchmark)
