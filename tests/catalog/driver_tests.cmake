kv_add_test(cmdline_test SOURCES cmdline_test.cpp LIBS kv_cmdline)
kv_add_test(convert_test SOURCES convert_test.cpp LIBS kv_driver)

# End-to-end tests: they run the built kolvane on fixtures they make themselves.
foreach(t cmdline create update library faults examples)
  kv_add_test(kolvane_${t}_e2e_test SOURCES kolvane_${t}_e2e_test.cpp LIBS kv_slobuilder)
  add_dependencies(kolvane_${t}_e2e_test kolvane)
endforeach()
# The fault tests also run kolvane-fault, whose file operations fail one by one on request.
if(TARGET kolvane-fault)
  add_dependencies(kolvane_faults_e2e_test kolvane-fault)
  target_compile_definitions(kolvane_faults_e2e_test PRIVATE
    KV_FAULT_BINARY="$<TARGET_FILE:kolvane-fault>")
endif()

# The generator of the example shaders in examples/ (make_examples <dir>), and the test that
# the files there are its output and catalogue as the examples' README shows.
add_executable(make_examples ${PROJECT_SOURCE_DIR}/examples/make_examples.cpp)
target_link_libraries(make_examples PRIVATE kv_slobuilder)
add_dependencies(kolvane_examples_e2e_test make_examples)
target_compile_definitions(kolvane_examples_e2e_test PRIVATE
  MAKE_EXAMPLES="$<TARGET_FILE:make_examples>")
