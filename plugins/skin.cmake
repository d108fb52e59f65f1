# libqvSkin.so: the dialog look.
add_library(qvSkin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/qvSkin.cpp)
target_link_libraries(qvSkin PRIVATE Qt6::Widgets)
set_target_properties(qvSkin PROPERTIES OUTPUT_NAME qvSkin PREFIX lib)
# It calls nothing of the C library itself, so the linker would leave libc out; a library must
# still name it (its start-up and exit run through it).
target_link_libraries(qvSkin PRIVATE "-Wl,--no-as-needed,-lc,--as-needed")
