# Common compile settings shared by every target of the project.
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_EXTENSIONS OFF)
# The test command (and so CI) turns warnings into errors; a user's build only shows them.
option(VELOTRIX_WERROR "Treat compiler warnings as errors" OFF)

add_library(velotrix_settings INTERFACE)
target_compile_features(velotrix_settings INTERFACE cxx_std_20)
target_compile_options(velotrix_settings INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  $<$<CONFIG:Debug>:-O0 -g>
  # Debug info stays in .dwo files beside the objects: programs link fast and stay small.
  $<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>
  $<$<BOOL:${VELOTRIX_WERROR}>:-Werror>)
# The skeleton debug info left in the programs (mostly GNU pubnames) is compressed: a test program is about a
# quarter of its size, and debuggers read it as it is.
target_link_options(velotrix_settings INTERFACE
  $<$<CONFIG:Debug,RelWithDebInfo>:LINKER:--compress-debug-sections=zlib>)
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
