# The installed package: the programs, the static libraries of the full
# build with their headers under include/trelvo/ (included as
# <trelvo/tvo.h> and <trelvo/suffix_sort.h>), and the CMake package that
# find_package(trelvo) reads, with the targets trelvo::tvo and
# trelvo::suffix_sort.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS suffix_sort EXPORT trelvoTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trelvo)
if(TARGET tvo)
  install(TARGETS tvo EXPORT trelvoTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trelvo)
endif()
foreach(prog trelvo trelvo-noworkers trelvo-baseline cmdtimer)
  if(TARGET ${prog})
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(EXPORT trelvoTargets NAMESPACE trelvo::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/trelvo)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/trelvoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/trelvoConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/trelvo)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/trelvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/trelvoConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/trelvoConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/trelvo)
