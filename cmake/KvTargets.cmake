# Helpers that give every library, test, benchmark and fuzz target the same shape.

# kv_library(<name> SOURCES ... [DEPS ...] [PUBLIC_HEADERS ...])
# A static library of one folder under src/; its public include root is src/. With
# PUBLIC_HEADERS (paths relative to the folder) every other header of the folder is private:
# the layering check refuses it to any other folder. Without it every header is public.
function(kv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_HEADERS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE kv_warnings)
  if(A_PUBLIC_HEADERS)
    list(TRANSFORM A_PUBLIC_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_target_properties(${name} PROPERTIES KV_PUBLIC_HEADERS "${A_PUBLIC_HEADERS}")
  endif()
endfunction()

# kv_header_library(<name> HEADERS ... [DEPS ...])
# A target of headers alone (paths relative to the folder), such as the interfaces below the
# conference core; what includes them links it like any library.
function(kv_header_library name)
  cmake_parse_arguments(A "" "" "HEADERS;DEPS" ${ARGN})
  add_library(${name} INTERFACE ${A_HEADERS})
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} INTERFACE ${A_DEPS})
endfunction()

# kv_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest binary, registered as one ctest entry with its labels.
function(kv_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} kv_testsupport GTest::gtest GTest::gmock kv_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "KV_SOURCE_DIR=${PROJECT_SOURCE_DIR};KV_BINARY_DIR=${PROJECT_BINARY_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()

# kv_bench(<name> SOURCES ... [DEPS ...])
function(kv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark kv_warnings)
  set_property(GLOBAL APPEND PROPERTY KV_BENCHES ${name})
endfunction()

# kv_fuzz(<name> SOURCES ... [DEPS ...] MAX_LEN <bytes> [DICT <file>] [RUNS <n>])
# One libFuzzer target, in the layout every folder of fuzz/ shares: its seed corpus is
# corpus/<name>/ beside the folder's CMakeLists.txt (written by the folder's make_corpus.py),
# its dictionary (DICT, when the format has keywords) a file of that folder, and MAX_LEN the
# longest input the format needs. It is registered as the ctest entry <name> (label fuzz),
# which fuzz/run_target.sh runs over the corpus: RUNS inputs (default 20000) for `make test`,
# or for KV_FUZZ_SECONDS seconds each in `make fuzz`. fuzz_all builds every target.
function(kv_fuzz name)
  cmake_parse_arguments(A "" "MAX_LEN;DICT;RUNS" "SOURCES;DEPS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT A_MAX_LEN)
    message(FATAL_ERROR "kv_fuzz(${name}): MAX_LEN is missing")
  endif()
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "kv_fuzz(${name}): no seed corpus in ${corpus} (run make_corpus.py)")
  endif()
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set(options -max_len=${A_MAX_LEN})
  if(A_DICT)
    list(APPEND options -dict=${CMAKE_CURRENT_SOURCE_DIR}/${A_DICT})
  endif()
  add_test(NAME ${name}
    COMMAND /bin/sh ${PROJECT_SOURCE_DIR}/fuzz/run_target.sh $<TARGET_FILE:${name}> ${corpus}
            ${PROJECT_BINARY_DIR}/fuzz-work/${name} ${options})
  set_tests_properties(${name} PROPERTIES LABELS fuzz ENVIRONMENT "KV_FUZZ_RUNS=${A_RUNS}")
  set_property(GLOBAL APPEND PROPERTY KV_FUZZ_TARGETS ${name})
endfunction()

# Adds every listed folder that exists, in the given (build) order.
macro(kv_add_folders)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()
