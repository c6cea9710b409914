# Each layer is one static library built from every source file below its folders.
# Source files register their script bindings from static initialisers, which a
# linker drops with any object file nothing refers to; every link between layers
# therefore takes the whole archive.
function(oak_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPENDS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS L_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  foreach(dep IN LISTS L_DEPENDS)
    target_link_libraries(${name} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
  endforeach()
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()
