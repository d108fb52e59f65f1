# libqvSkin.so: the dialog look.
add_library(qvSkin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/qvSkin.cpp)
target_link_libraries(qvSkin PRIVATE Qt6::Widgets)
set_target_properties(qvSkin PROPERTIES OUTPUT_NAME qvSkin PREFIX lib)
