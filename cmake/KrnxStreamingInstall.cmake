# What `cmake --install` puts in place for hosts of the streaming library, beside the client
# library's package: the library, its public header, a CMake package
# (find_package(KRNXOnlineStreamingLib) gives the imported target
# KRNXOnlineStreamingLib::KRNXOnlineStreamingLib, which brings the client library with it) and
# a pkg-config file. Included where the library target is defined, after KrnxInstall.
set(KRNX_STREAMING_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KRNXOnlineStreamingLib)

install(TARGETS KRNXOnlineStreamingLib EXPORT KRNXOnlineStreamingLibTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/KRNXOnlineStreamingLib DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(EXPORT KRNXOnlineStreamingLibTargets NAMESPACE KRNXOnlineStreamingLib:: DESTINATION ${KRNX_STREAMING_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KRNXOnlineStreamingLibConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KRNXOnlineStreamingLibConfig.cmake INSTALL_DESTINATION ${KRNX_STREAMING_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KRNXOnlineStreamingLibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KRNXOnlineStreamingLibConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/KRNXOnlineStreamingLibConfigVersion.cmake DESTINATION ${KRNX_STREAMING_PACKAGE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/KRNXOnlineStreamingLib.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/KRNXOnlineStreamingLib.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KRNXOnlineStreamingLib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
