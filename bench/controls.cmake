# bench_controls: a keystroke of the searchable combo in local mode over 100,000 records beside a
# plain loop testing the same substring over the same values.
add_executable(bench_controls ${CMAKE_CURRENT_SOURCE_DIR}/bench_controls.cpp)
target_link_libraries(bench_controls PRIVATE qvcontrols qvui qvdata Qt6::Widgets benchmark::benchmark)
