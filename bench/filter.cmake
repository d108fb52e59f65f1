# bench_filter: the list frame's find over 100,000 loaded rows with a "包含" condition on a text
# column and a "大于" condition on a number column, beside a plain walk of the same dataset that
# evaluates the same two conditions over the same values.
add_executable(bench_filter ${CMAKE_CURRENT_SOURCE_DIR}/bench_filter.cpp)
target_link_libraries(bench_filter PRIVATE qvlistframe qvdialogs qvgrid qvservicesui qvservices qvpubutils qvui
  qvdata Qt6::Widgets benchmark::benchmark)
