# The catalog: model, writer, scanner and parser.
add_library(kv_catalog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp)
target_include_directories(kv_catalog PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kv_catalog PUBLIC kv_runstate)
