# Writes every target of the tree with its folder, sources, include folders
# and links to ${CMAKE_BINARY_DIR}/target-graph.txt, one value a line
# ("target<TAB>property<TAB>value"), for the include check
# (scripts/check-includes). It runs once, after the whole tree is read.

function(_orlo_graph_collect dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _orlo_graph_collect(${_sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

function(orlo_write_target_graph)
  _orlo_graph_collect(${CMAKE_SOURCE_DIR} _targets)
  set(_text "")
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    get_target_property(_dir ${_t} SOURCE_DIR)
    string(APPEND _text "${_t}\tTYPE\t${_type}\n${_t}\tSOURCE_DIR\t${_dir}\n")
    set(_props SOURCES INTERFACE_SOURCES INTERFACE_LINK_LIBRARIES INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND _props LINK_LIBRARIES INCLUDE_DIRECTORIES RUNTIME_OUTPUT_DIRECTORY LIBRARY_OUTPUT_DIRECTORY)
    endif()
    foreach(_p IN LISTS _props)
      get_target_property(_values ${_t} ${_p})
      if(_values)
        foreach(_v IN LISTS _values)
          string(APPEND _text "${_t}\t${_p}\t${_v}\n")
        endforeach()
      endif()
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/target-graph.txt "${_text}")
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orlo_write_target_graph)
