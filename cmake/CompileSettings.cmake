# Common compile settings shared by every target of the project.
add_library(velotrix_settings INTERFACE)
target_compile_features(velotrix_settings INTERFACE cxx_std_20)
target_compile_options(velotrix_settings INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  $<$<CONFIG:Debug>:-O0 -g>)
target_compile_definitions(velotrix_settings INTERFACE
  QT_NO_KEYWORDS)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
