# krnx_add_folder_library(NAME SOURCES ... [LIBS ...])
#   One static library per src/ folder; includes are rooted at src/.
function(krnx_add_folder_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # The public headers hold the records hosts share with the library.
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# krnx_use_test_compile_options(TARGET)
#   The options of the test programs' own code (see KRNX_TEST_COMPILE_OPTIONS in CMakeLists.txt).
function(krnx_use_test_compile_options target)
  target_compile_options(${target} PRIVATE ${KRNX_TEST_COMPILE_OPTIONS})
endfunction()

# The target that owns the test programs' shared precompiled header. It is compiled with the
# test programs' options and definitions (those of the foundation library, which every test
# links), so the header stays valid for all of them; GCC warns (-Winvalid-pch) where it is not.
function(krnx_test_pch_target)
  if(TARGET krnx_test_pch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/krnx_test_pch.cpp)
  file(WRITE ${source} "// Builds the test programs' shared precompiled header.\nint main() { return 0; }\n")
  # An executable, so that it is compiled as position-independent executable code like them.
  add_executable(krnx_test_pch ${source})
  target_link_libraries(krnx_test_pch PRIVATE krnx_common GTest::gmock GTest::gtest)
  krnx_use_test_compile_options(krnx_test_pch)
  set_target_properties(krnx_test_pch PROPERTIES UNITY_BUILD OFF)
  target_precompile_headers(krnx_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <sstream> <memory> <functional> <map>)
endfunction()

# krnx_add_test(NAME [THREADED] SOURCES ... [LIBS ...])
#   A GoogleTest executable under tests/, registered with ctest as one test. Test data is found
#   through KRNX_TEST_DATA_DIR; scratch files go below the test's own temporary folder.
#   THREADED programs exercise code that runs on several threads: they carry the ctest label
#   "threads" and belong to the target krnx_threaded_tests, which the ThreadSanitizer build runs.
function(krnx_add_test name)
  cmake_parse_arguments(ARG "THREADED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} krnx_test_support GTest::gmock GTest::gtest_main)
  krnx_use_test_compile_options(${name})
  # Every test source includes GoogleTest and much of the standard library: one precompiled
  # header serves every test program.
  krnx_test_pch_target()
  target_precompile_headers(${name} REUSE_FROM krnx_test_pch)
  # One ctest entry per executable: a sanitizer process per test case cost far more than the
  # tests themselves. ctest --output-on-failure shows which case failed.
  add_test(NAME ${name} COMMAND ${name})
  krnx_set_test_environment(${name})
  if(ARG_THREADED)
    set_tests_properties(${name} PROPERTIES LABELS threads)
    if(NOT TARGET krnx_threaded_tests)
      add_custom_target(krnx_threaded_tests)
    endif()
    add_dependencies(krnx_threaded_tests ${name})
  endif()
endfunction()

# krnx_set_test_environment(TEST)
#   What every test gets: the source folder, and under ThreadSanitizer the suppressions file.
#   The suppressions are added to the caller's TSAN_OPTIONS (halt_on_error,
#   second_deadlock_stack, ...), which a per-test TSAN_OPTIONS would replace.
function(krnx_set_test_environment name)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "KRNX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # A fresh build folder has no timings of earlier runs, and ctest would start the tests in the
  # order they are defined: the longest ones start first instead, so that none of them starts
  # last and leaves the other processors idle while it runs.
  if(name IN_LIST KRNX_LONGEST_TESTS)
    set_tests_properties(${name} PROPERTIES COST 1000)
  endif()
  if(KRNX_TSAN)
    # Races ThreadSanitizer reports inside uninstrumented system libraries (the file says why).
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
      "TSAN_OPTIONS=path_list_append:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan-suppressions.txt")
  endif()
endfunction()

# krnx_add_benchmark(NAME SOURCES ... [LIBS ...])
#   With KRNX_BENCH_BUILD_ONLY the benchmarks' own code compiles like the test programs': CI
#   builds them only to see that they still build, and scripts/bench.sh measures a build of its own.
function(krnx_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(KRNX_BENCH_BUILD_ONLY)
    krnx_use_test_compile_options(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()

# krnx_add_fuzzer(NAME SOURCE file [LIBS ...])
#   With KRNX_FUZZ (clang) a libFuzzer target; otherwise the same entry point built with a
#   replay main and registered with ctest, so every saved input in fuzz/corpus/NAME stays a test.
function(krnx_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(KRNX_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    if(NOT TARGET krnx_fuzzers)
      add_custom_target(krnx_fuzzers)
    endif()
    add_dependencies(krnx_fuzzers fuzz_${name})
  elseif(KRNX_TESTS)
    add_executable(replay_${name} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    krnx_use_test_compile_options(replay_${name})
    target_link_libraries(replay_${name} PRIVATE ${ARG_LIBS})
    add_test(NAME fuzz_replay_${name} COMMAND replay_${name} ${corpus})
  endif()
endfunction()

# krnx_link_whole(TARGET LIB ...)
#   Links every object of the folder libraries into a deliverable, so that exported functions
#   that nothing inside calls are kept. The libraries' own dependencies follow as usual.
function(krnx_link_whole target)
  set(items)
  foreach(lib ${ARGN})
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND items "$<TARGET_FILE:${lib}>")
      add_dependencies(${target} ${lib})
    endif()
  endforeach()
  target_link_options(${target} PRIVATE -Wl,--whole-archive ${items} -Wl,--no-whole-archive)
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()
