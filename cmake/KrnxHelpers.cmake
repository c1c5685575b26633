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

# krnx__pch_owner(NAME WHAT text [TEST_OPTIONS] LIBS ... HEADERS ...)
#   The target NAME that owns a shared precompiled header of HEADERS, which other targets reuse
#   (REUSE_FROM). It is compiled with the options and definitions of LIBS (with TEST_OPTIONS, the
#   test programs' options too), so the header stays valid for the targets that link the same;
#   GCC warns (-Winvalid-pch) where it is not. An executable, so that it is compiled as
#   position-independent executable code like them.
function(krnx__pch_owner name)
  cmake_parse_arguments(ARG "TEST_OPTIONS" "WHAT" "LIBS;HEADERS" ${ARGN})
  if(TARGET ${name})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(WRITE ${source} "// Builds the ${ARG_WHAT}' shared precompiled header.\nint main() { return 0; }\n")
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ARG_TEST_OPTIONS)
    krnx_use_test_compile_options(${name})
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# The test programs' shared precompiled header, compiled with the foundation library's
# definitions (every test links it).
function(krnx_test_pch_target)
  krnx__pch_owner(krnx_test_pch WHAT "test programs" TEST_OPTIONS
    LIBS krnx_common GTest::gmock GTest::gtest
    HEADERS <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <sstream> <memory> <functional> <map>)
endfunction()

# krnx_add_test(NAME [THREADED] SOURCES ... [LIBS ...])
#   The GoogleTest program NAME under tests/, registered with ctest as one test. Test data is
#   found through KRNX_TEST_DATA_DIR; scratch files go below the test's own temporary folder.
#   THREADED programs exercise code that runs on several threads: they carry the ctest label
#   "threads" and belong to the target krnx_threaded_tests, which the ThreadSanitizer build runs.
#
#   The programs below one folder of tests/ (tests/mdf with mdf/v3_30, mdf/mdf41, ...) build into
#   one executable, <folder>_test_bundle, and the THREADED ones into <folder>_threaded_test_bundle:
#   one link instead of one per program (each linked most of the system), and larger compile
#   batches, which parse the heavy headers fewer times. NAME is an INTERFACE library
#   that takes the program's libraries, definitions, include folders, dependencies and, with
#   target_sources(NAME INTERFACE ...), further sources. Its ctest entry runs the bundle on the
#   program's own suites (the target property KRNX_TEST_FILTER, found in its sources), with
#   KRNX_TEST_PROGRAM=NAME (see tests/support/TestProgram.h); the patterns of the target
#   property KRNX_TEST_FILTER_EXCLUDE stay out of it (they run in entries of their own, see
#   krnx_add_test_entry). The bundles are made once every folder has been read.
function(krnx_add_test name)
  cmake_parse_arguments(ARG "THREADED" "" "SOURCES;LIBS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${folder}")
  if(top STREQUAL "" OR top STREQUAL "..")
    message(FATAL_ERROR "krnx_add_test(${name}): test programs live in a folder below tests/")
  endif()
  if(ARG_THREADED)
    set(bundle ${top}_threaded_test_bundle)
  else()
    set(bundle ${top}_test_bundle)
  endif()
  add_library(${name} INTERFACE)
  target_sources(${name} INTERFACE ${ARG_SOURCES})
  target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES KRNX_TEST_BUNDLE ${bundle} KRNX_TEST_THREADED "${ARG_THREADED}")

  get_property(bundles GLOBAL PROPERTY KRNX_TEST_BUNDLES)
  if(NOT bundles)
    # At the end of the top folder, when every program has its sources and definitions.
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL krnx_add_test_bundles)
  endif()
  if(NOT bundle IN_LIST bundles)
    set_property(GLOBAL APPEND PROPERTY KRNX_TEST_BUNDLES ${bundle})
    set_property(GLOBAL PROPERTY KRNX_TEST_BUNDLE_FOLDER_${bundle} ${top})
    set_property(GLOBAL PROPERTY KRNX_TEST_BUNDLE_THREADED_${bundle} "${ARG_THREADED}")
  endif()
  set_property(GLOBAL APPEND PROPERTY KRNX_TEST_BUNDLE_MEMBERS_${bundle} ${name})

  # One ctest entry per program: a sanitizer process per test case cost far more than the tests
  # themselves. ctest --output-on-failure shows which case failed.
  krnx__add_bundle_test(${name} ${name} "$<TARGET_PROPERTY:${name},KRNX_TEST_FILTER>")
endfunction()

# krnx_add_test_entry(NAME name PROGRAM program FILTER filter)
#   A further ctest entry over the test program PROGRAM (of krnx_add_test): its bundle run with
#   --gtest_filter=FILTER, with the program's environment. The entry carries the label "threads"
#   when the program does.
function(krnx_add_test_entry)
  cmake_parse_arguments(ARG "" "NAME;PROGRAM;FILTER" "" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_PROGRAM OR NOT ARG_FILTER)
    message(FATAL_ERROR "krnx_add_test_entry needs NAME, PROGRAM and FILTER")
  endif()
  if(NOT TARGET ${ARG_PROGRAM})
    message(FATAL_ERROR "krnx_add_test_entry(${ARG_NAME}): ${ARG_PROGRAM} is no test program of krnx_add_test")
  endif()
  get_target_property(bundle ${ARG_PROGRAM} KRNX_TEST_BUNDLE)
  if(NOT bundle)
    message(FATAL_ERROR "krnx_add_test_entry(${ARG_NAME}): ${ARG_PROGRAM} is no test program of krnx_add_test")
  endif()
  krnx__add_bundle_test(${ARG_NAME} ${ARG_PROGRAM} "${ARG_FILTER}")
  # The bundle's coverage check counts the tests this entry runs.
  set_property(GLOBAL APPEND PROPERTY KRNX_TEST_BUNDLE_ENTRIES_${bundle} "${ARG_NAME}=${ARG_FILTER}")
endfunction()

# The ctest entry NAME: the bundle of the test program PROGRAM on the tests of FILTER.
function(krnx__add_bundle_test name program filter)
  get_target_property(bundle ${program} KRNX_TEST_BUNDLE)
  get_target_property(threaded ${program} KRNX_TEST_THREADED)
  add_test(NAME ${name} COMMAND $<TARGET_FILE:${bundle}> --gtest_filter=${filter})
  krnx_set_test_environment(${name})
  # A modification, so that it keeps beside the ENVIRONMENT a program's own list may set.
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION "KRNX_TEST_PROGRAM=set:${program}")
  if(threaded)
    set_tests_properties(${name} PROPERTIES LABELS threads)
  endif()
endfunction()

# The suites that the sources define, as a gtest filter that selects their tests: S.*:*/S.* for
# an ordinary suite S (the second for its parameterized instances) and S/*:*/S/* for a typed one.
function(krnx__test_suites_of out_suites out_typed)
  set(suites)
  set(typed)
  foreach(source IN LISTS ARGN)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    file(READ ${source} text)
    # Comments name tests too.
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    set(ws "[ \t\r\n]*")
    set(id "[A-Za-z_][A-Za-z0-9_]*")
    string(REGEX MATCHALL
      "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)${ws}\\(${ws}${id}${ws},${ws}${id}"
      uses "${text}")
    foreach(use IN LISTS uses)
      string(REGEX MATCH "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)${ws}\\(${ws}(${id})${ws},${ws}(${id})$" _ "${use}")
      set(macro ${CMAKE_MATCH_1})
      # INSTANTIATE_*(Prefix, Suite, ...); the others (Suite, Test).
      set(first ${CMAKE_MATCH_2})
      set(second ${CMAKE_MATCH_3})
      if(macro MATCHES "^INSTANTIATE")
        set(suite ${second})
      else()
        set(suite ${first})
      endif()
      if(macro MATCHES "TYPED")
        list(APPEND typed ${suite})
      else()
        list(APPEND suites ${suite})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  list(REMOVE_DUPLICATES typed)
  set(${out_suites} ${suites} PARENT_SCOPE)
  set(${out_typed} ${typed} PARENT_SCOPE)
endfunction()

# Whether a definition's value names something in the build folder.
function(krnx__definition_names_build_path out definition)
  string(FIND "${definition}" "${CMAKE_BINARY_DIR}" at)
  if(definition MATCHES "\\$<" OR at GREATER_EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Makes every bundle of krnx_add_test (run at the end of the top folder).
function(krnx_add_test_bundles)
  get_property(bundles GLOBAL PROPERTY KRNX_TEST_BUNDLES)
  foreach(bundle IN LISTS bundles)
    krnx__add_test_bundle(${bundle})
  endforeach()
endfunction()

function(krnx__add_test_bundle bundle)
  get_property(members GLOBAL PROPERTY KRNX_TEST_BUNDLE_MEMBERS_${bundle})
  get_property(folder GLOBAL PROPERTY KRNX_TEST_BUNDLE_FOLDER_${bundle})
  get_property(threaded GLOBAL PROPERTY KRNX_TEST_BUNDLE_THREADED_${bundle})
  get_property(entries GLOBAL PROPERTY KRNX_TEST_BUNDLE_ENTRIES_${bundle})
  add_executable(${bundle})

  # The sources of all programs, each once, and each program's suites, each in one program.
  set(sources)
  set(suite_owners)
  foreach(member IN LISTS members)
    get_target_property(member_sources ${member} INTERFACE_SOURCES)
    if(NOT member_sources)
      message(FATAL_ERROR "test program ${member} has no sources")
    endif()
    # The bundle compiles them; the program keeps the list for its definitions.
    set_target_properties(${member} PROPERTIES INTERFACE_SOURCES "" KRNX_TEST_SOURCES "${member_sources}")
    list(APPEND sources ${member_sources})

    krnx__test_suites_of(suites typed ${member_sources})
    set(filter)
    foreach(suite IN LISTS suites typed)
      if(DEFINED suite_owner_${suite})
        message(FATAL_ERROR "test programs ${suite_owner_${suite}} and ${member} both define the suite ${suite}, "
                            "and both are built into ${bundle}: rename one (put its file into a namespace of its own)")
      endif()
      set(suite_owner_${suite} ${member})
    endforeach()
    foreach(suite IN LISTS suites)
      list(APPEND filter "${suite}.*" "*/${suite}.*")
    endforeach()
    foreach(suite IN LISTS typed)
      list(APPEND filter "${suite}/*" "*/${suite}/*")
    endforeach()
    if(NOT filter)
      message(FATAL_ERROR "test program ${member}: no tests found in its sources")
    endif()
    string(REPLACE ";" ":" filter "${filter}")
    get_target_property(exclude ${member} KRNX_TEST_FILTER_EXCLUDE)
    if(exclude)
      string(REPLACE ";" ":" exclude "${exclude}")
      string(APPEND filter "-${exclude}")
    endif()
    set_target_properties(${member} PROPERTIES KRNX_TEST_FILTER "${filter}")
    list(APPEND covered --member "${member}=${filter}")
  endforeach()
  list(REMOVE_DUPLICATES sources)

  # Definitions: those that name the build folder (a built file's path, a folder of the build)
  # apply to their program's own sources only, so that every other object is the same in every
  # build folder; so do those that two programs define differently. The rest apply to all.
  set(names)
  foreach(member IN LISTS members)
    get_target_property(definitions ${member} INTERFACE_COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    foreach(definition IN LISTS definitions)
      string(REGEX REPLACE "=.*" "" macro "${definition}")
      list(APPEND names ${macro})
      list(APPEND values_${macro} "${definition}")
      krnx__definition_names_build_path(build_path "${definition}")
      if(build_path)
        set(own_${macro} TRUE)
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(shared_definitions)
  foreach(macro IN LISTS names)
    list(REMOVE_DUPLICATES values_${macro})
    list(LENGTH values_${macro} count)
    if(count GREATER 1)
      set(own_${macro} TRUE)
    endif()
    if(NOT own_${macro})
      list(APPEND shared_definitions "${values_${macro}}")
    endif()
  endforeach()
  foreach(member IN LISTS members)
    get_target_property(definitions ${member} INTERFACE_COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    get_target_property(member_sources ${member} KRNX_TEST_SOURCES)
    set(own)
    foreach(definition IN LISTS definitions)
      string(REGEX REPLACE "=.*" "" macro "${definition}")
      if(own_${macro})
        list(APPEND own "${definition}")
      endif()
    endforeach()
    foreach(source IN LISTS member_sources)
      # A source of two programs takes the definitions of both, which must agree.
      foreach(definition IN LISTS own)
        string(REGEX REPLACE "=.*" "" macro "${definition}")
        string(MAKE_C_IDENTIFIER "${source}" key)
        if(DEFINED source_${key}_${macro} AND NOT source_${key}_${macro} STREQUAL definition)
          message(FATAL_ERROR "${source} belongs to two test programs of ${bundle} that define ${macro} "
                              "differently: ${source_${key}_${macro}} and ${definition}")
        endif()
        if(NOT DEFINED source_${key}_${macro})
          set(source_${key}_${macro} "${definition}")
          set_property(SOURCE ${source} TARGET_DIRECTORY ${bundle} APPEND PROPERTY COMPILE_DEFINITIONS "${definition}")
        endif()
      endforeach()
    endforeach()
    set_target_properties(${member} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "")
  endforeach()

  target_sources(${bundle} PRIVATE ${sources})
  target_link_libraries(${bundle} PRIVATE ${members} krnx_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${bundle} PRIVATE ${shared_definitions})
  krnx_use_test_compile_options(${bundle})
  # A bundle compiles as one batch: its sources share the library headers and GoogleTest's
  # templates, and each batch generated its own copies of them (a tenth of the test programs'
  # compile time at batches of 16). Every test source keeps its names in a namespace of its own.
  set_target_properties(${bundle} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
  # Every test source includes GoogleTest and much of the standard library: one precompiled
  # header serves every test program.
  krnx_test_pch_target()
  target_precompile_headers(${bundle} REUSE_FROM krnx_test_pch)
  set_target_properties(${bundle} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${folder})
  if(threaded)
    if(NOT TARGET krnx_threaded_tests)
      add_custom_target(krnx_threaded_tests)
    endif()
    add_dependencies(krnx_threaded_tests ${bundle})
  endif()

  # Every test of the bundle runs in one program's entry: none twice, none left out.
  foreach(entry IN LISTS entries)
    list(APPEND covered --entry "${entry}")
  endforeach()
  add_test(NAME ${bundle}_covered
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/support/check_test_bundle.py $<TARGET_FILE:${bundle}>
            ${covered})
  krnx_set_test_environment(${bundle}_covered)
  if(threaded)
    set_tests_properties(${bundle}_covered PROPERTIES LABELS threads)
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
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "TSAN_OPTIONS=path_list_append:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan-suppressions.txt")
  endif()
endfunction()

# krnx_add_benchmark(NAME [NO_SHARED_PCH] SOURCES ... [LIBS ...])
#   With KRNX_BENCH_BUILD_ONLY the benchmarks' own code compiles like the test programs': CI
#   builds them only to see that they still build, and scripts/bench.sh measures a build of its own.
function(krnx_add_benchmark name)
  cmake_parse_arguments(ARG "NO_SHARED_PCH" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(KRNX_BENCH_BUILD_ONLY)
    krnx_use_test_compile_options(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
  # Three quarters of a benchmark's compile time went to parsing Google Benchmark and the
  # standard library: one precompiled header serves every benchmark that links the foundation
  # library (whose definitions the header is compiled with); NO_SHARED_PCH for one that does not.
  if(NOT ARG_NO_SHARED_PCH)
    krnx__bench_pch_target()
    target_precompile_headers(${name} REUSE_FROM krnx_bench_pch)
  endif()
endfunction()

# The benchmarks' shared precompiled header, compiled with the foundation library's definitions.
function(krnx__bench_pch_target)
  if(KRNX_BENCH_BUILD_ONLY)
    set(options TEST_OPTIONS)
  endif()
  krnx__pch_owner(krnx_bench_pch WHAT "benchmarks" ${options}
    LIBS krnx_common benchmark::benchmark_main
    HEADERS <benchmark/benchmark.h> <algorithm> <chrono> <cstdint> <cstring> <filesystem> <fstream> <memory>
            <random> <string> <vector>)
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
