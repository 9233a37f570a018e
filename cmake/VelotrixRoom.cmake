# velotrix_room(<name> [DEPENDS <targets...>] [UI_DEPENDS <targets...>])
#
# A subsystem folder is two libraries: its plain units (statements, rules, files; no widgets) form
# velotrix_<name>, which links the catalogue and DEPENDS; the files of its ui/ subfolder (windows and
# dialogs) form velotrix_<name>_ui, which links velotrix_<name>, the widget layers and UI_DEPENDS. The
# folder decides which library a file belongs to; the layering test checks the includes.
function(velotrix_room name)
  cmake_parse_arguments(R "" "" "DEPENDS;UI_DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB core CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB ui CONFIGURE_DEPENDS ${dir}/ui/*.cpp ${dir}/ui/*.h ${dir}/ui/*.qrc)
  set(core_target velotrix_${name})
  if(core)
    add_library(${core_target} STATIC ${core})
    target_link_libraries(${core_target} PUBLIC velotrix_catalogue ${R_DEPENDS})
  else()
    add_library(${core_target} INTERFACE)
    target_link_libraries(${core_target} INTERFACE velotrix_catalogue ${R_DEPENDS})
  endif()
  # A room without windows still has its (empty) widget target, so that the layers above name every room alike.
  if(ui)
    add_library(${core_target}_ui STATIC ${ui})
    target_link_libraries(${core_target}_ui PUBLIC ${core_target} velotrix_catalogue_ui ${R_UI_DEPENDS})
  else()
    add_library(${core_target}_ui INTERFACE)
    target_link_libraries(${core_target}_ui INTERFACE ${core_target} velotrix_catalogue_ui ${R_UI_DEPENDS})
  endif()
endfunction()
