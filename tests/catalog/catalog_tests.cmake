# Tests of the catalog.
foreach(part model writer scanner parser roundtrip)
  kv_add_test(catalog_${part}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${part}_test.cpp
    LIBS kv_catalog)
endforeach()
