# Tests of the catalog (Parts 2.1 to 2.4).
foreach(part model writer scanner parser roundtrip)
  kv_add_test(catalog_${part}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${part}_test.cpp
    LIBS kv_catalog)
endforeach()
