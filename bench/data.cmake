# bench_data: the data platform on a generated 100,000-row answer beside the plain alternatives
# (pugixml alone, std::stable_sort of (value, row) pairs, a plain substring loop); Locate's median
# and the loaded recordset's memory against the XML text's size.
add_executable(bench_data ${CMAKE_CURRENT_SOURCE_DIR}/bench_data.cpp)
target_link_libraries(bench_data PRIVATE qvdata pugixml::pugixml benchmark::benchmark)
