# Third-party libraries, all from Debian packages (see scripts/packages.txt).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Boost REQUIRED COMPONENTS date_time)
find_package(fmt REQUIRED)
find_package(LibArchive REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(XercesC REQUIRED)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
# The BLF library's containers: zlib streams at about twice zlib's own speed.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

# wxWidgets: only the non-graphical base library is used.
find_package(wxWidgets REQUIRED COMPONENTS base)
add_library(krnx_wxbase INTERFACE)
target_include_directories(krnx_wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(krnx_wxbase INTERFACE ${wxWidgets_DEFINITIONS})
target_link_libraries(krnx_wxbase INTERFACE ${wxWidgets_LIBRARIES})

if(KRNX_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KRNX_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(KRNX_BENCH OR KRNX_DEMO)
  # The test peers that some benchmarks run against, and the demo logger, link the test
  # framework's helpers.
  find_package(GTest REQUIRED)
endif()
