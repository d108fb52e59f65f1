# bench_listframe: the list frame over 100,000 rows: a reload keeping 10,000 ticks beside the same
# reload with none and beside a plain hash-set check of the ticks; tick-all by the title (unsorted
# and sorted) and a Shift range of 50,000 rows beside a plain walk of a clone reading the keys; one
# screen painted with every row ticked beside none.
add_executable(bench_listframe ${CMAKE_CURRENT_SOURCE_DIR}/bench_listframe.cpp)
target_link_libraries(bench_listframe PRIVATE qvlistframe qvpubutils qvservices qvgrid qvui qvdata Qt6::Widgets
  benchmark::benchmark)
