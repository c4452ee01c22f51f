kv_add_test(cmdline_test SOURCES cmdline_test.cpp LIBS kv_cmdline)

# End-to-end tests: they run the built kolvane on fixtures they make themselves.
foreach(t cmdline create update library faults)
  if(t STREQUAL cmdline)
    kv_add_test(kolvane_${t}_e2e_test SOURCES kolvane_${t}_e2e_test.cpp)
  else()
    kv_add_test(kolvane_${t}_e2e_test SOURCES kolvane_${t}_e2e_test.cpp LIBS kv_slobuilder)
  endif()
  add_dependencies(kolvane_${t}_e2e_test kolvane)
endforeach()

# The generator of the example shaders in examples/ (make_examples <dir>).
add_executable(make_examples ${PROJECT_SOURCE_DIR}/examples/make_examples.cpp)
target_link_libraries(make_examples PRIVATE kv_slobuilder)
