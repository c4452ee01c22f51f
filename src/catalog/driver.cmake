# The driver: command line, directory search, update, shader-to-entry conversion.
add_library(kv_driver STATIC cmdline.cpp open.cpp search.cpp update.cpp convert.cpp)
target_link_libraries(kv_driver PUBLIC kv_runstate kv_catalog kv_slo)

add_executable(kolvane kolvane.cpp)
target_link_libraries(kolvane PRIVATE kv_driver)
