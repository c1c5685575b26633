# What `cmake --install` puts in place for hosts: the client library, its public headers, a CMake
# package (find_package(KRNXClientLib) gives the imported target KRNXClientLib::KRNXClientLib)
# and a pkg-config file. Included where the library target is defined.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KRNX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KRNXClientLib)

install(TARGETS KRNXClientLib EXPORT KRNXClientLibTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/KRNXClientLib DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(EXPORT KRNXClientLibTargets NAMESPACE KRNXClientLib:: DESTINATION ${KRNX_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KRNXClientLibConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KRNXClientLibConfig.cmake INSTALL_DESTINATION ${KRNX_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KRNXClientLibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KRNXClientLibConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/KRNXClientLibConfigVersion.cmake DESTINATION ${KRNX_PACKAGE_DIR})

# pkg-config: paths relative to the prefix the file is found under, so a moved tree still works.
file(RELATIVE_PATH KRNX_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(${PROJECT_SOURCE_DIR}/cmake/KRNXClientLib.pc.in ${CMAKE_CURRENT_BINARY_DIR}/KRNXClientLib.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KRNXClientLib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
