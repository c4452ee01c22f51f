# The command line: lists, destination, usage text, legal directory and file forms.
add_library(kv_cmdline STATIC cmdline.cpp)
target_link_libraries(kv_cmdline PUBLIC kv_runstate kv_catalog)

# The driver: directory search, update, shader-to-entry conversion.
add_library(kv_driver STATIC open.cpp search.cpp update.cpp convert.cpp)
target_link_libraries(kv_driver PUBLIC kv_cmdline kv_catalog kv_slo)

add_executable(kolvane kolvane.cpp)
target_link_libraries(kolvane PRIVATE kv_driver)
