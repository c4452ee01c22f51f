# The command line: lists, destination, usage text, legal directory and file forms.
add_library(kv_cmdline STATIC cmdline.cpp)
target_link_libraries(kv_cmdline PUBLIC kv_runstate kv_catalog)

# The driver: directory search, update, shader-to-entry conversion.
add_library(kv_driver STATIC open.cpp search.cpp update.cpp convert.cpp)
target_link_libraries(kv_driver PUBLIC kv_cmdline kv_catalog kv_slo)

add_executable(kolvane kolvane.cpp)
target_link_libraries(kolvane PRIVATE kv_driver)

# kolvane with the file-operation fault seam armed from the environment (KV_FAULT_AT=k makes
# the k-th file operation of the run fail), for the end-to-end tests of failing disks. The
# whole seam-armed platform layer is linked first, so the plain one adds nothing.
if(KV_FAULT_SEAM AND CMAKE_VERSION VERSION_GREATER_EQUAL 3.24)
  add_executable(kolvane-fault kolvane.cpp)
  target_link_libraries(kolvane-fault PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,kv_dos_fault>"
                        kv_driver)
endif()
