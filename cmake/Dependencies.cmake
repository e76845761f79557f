# libpng (with zlib), liblzma and libzstd. Native: Debian's -dev packages.
# Windows: static libraries cross-built by scripts/build-deps into build/deps/<arch>.
if(WIN32)
  set(ZW_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/deps" CACHE PATH "Prefix root of the cross-built dependencies")
  set(_prefix "${ZW_DEPS_DIR}/${CMAKE_SYSTEM_PROCESSOR}")
  if(NOT EXISTS "${_prefix}/lib/libpng16.a" OR NOT EXISTS "${_prefix}/lib/libzstd.a")
    execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/build-deps" ${CMAKE_SYSTEM_PROCESSOR}
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "cannot build the dependencies for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
  endif()
  add_library(zw_png STATIC IMPORTED GLOBAL)
  set_target_properties(zw_png PROPERTIES
    IMPORTED_LOCATION "${_prefix}/lib/libpng16.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include"
    INTERFACE_LINK_LIBRARIES "z")
  add_library(zw_lzma STATIC IMPORTED GLOBAL)
  set_target_properties(zw_lzma PROPERTIES
    IMPORTED_LOCATION "${_prefix}/lib/liblzma.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "LZMA_API_STATIC")
  add_library(zw_zstd STATIC IMPORTED GLOBAL)
  set_target_properties(zw_zstd PROPERTIES
    IMPORTED_LOCATION "${_prefix}/lib/libzstd.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include")
else()
  find_package(PNG REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  add_library(zw_png INTERFACE)
  target_link_libraries(zw_png INTERFACE PNG::PNG)
  add_library(zw_lzma INTERFACE)
  target_link_libraries(zw_lzma INTERFACE PkgConfig::LZMA)
  add_library(zw_zstd INTERFACE)
  target_link_libraries(zw_zstd INTERFACE PkgConfig::ZSTD)
endif()
