# The layer graph is written once: as the links of each folder's targets (the DEPS of
# zelk_layer and the target_link_libraries beside it). At configure time this file reads those
# links into the folders each folder may include, refuses a graph whose arrows do not point down
# the layers, and writes the graph for cmake/check_layers.cmake, which holds every include of
# the sources to it. A new arrow is a new link; nothing else lists it.

# The folders that hold layers: those under src/ by their path there, bench/ and data/ by name.
set(zelk_layer_folders platform/core platform/graphics records riccati ui engine spectrum zelk tarskel batch bench
    data)
# The layers from the bottom up, folders of one level separated by "|": an arrow points to a
# lower level only, so the two programs never use each other.
set(zelk_layer_levels "platform/core" "platform/graphics" "records|riccati|ui" "engine|spectrum" "zelk|tarskel"
    "batch|data" "bench|python")
# The Python package and the benchmarks are the top layer: they call the runners' library,
# which never includes them. The package is configured where pybind11 is found.
if(TARGET zelkarion_python)
  list(APPEND zelk_layer_folders python)
endif()
# The numeric core is computed, tested and benchmarked without a display: it uses no windows.
set(zelk_numeric_folders platform/core records riccati engine spectrum)
set(zelk_window_folders platform/graphics ui)

function(zelk_layer_dir folder out)
  if(folder STREQUAL "bench" OR folder STREQUAL "data")
    set(${out} ${PROJECT_SOURCE_DIR}/${folder} PARENT_SCOPE)
  else()
    set(${out} ${PROJECT_SOURCE_DIR}/src/${folder} PARENT_SCOPE)
  endif()
endfunction()

function(zelk_layer_level folder out)
  set(level 0)
  foreach(members IN LISTS zelk_layer_levels)
    string(REPLACE "|" ";" members "${members}")
    if(folder IN_LIST members)
      set(${out} ${level} PARENT_SCOPE)
      return()
    endif()
    math(EXPR level "${level} + 1")
  endforeach()
  message(FATAL_ERROR "The layer folder ${folder} has no level in cmake/layer_graph.cmake")
endfunction()

# Writes `file`: for every layer folder, allowed_<folder> lists the folders whose headers its
# sources may include: those of the targets its own targets link, and of the targets those
# expose in turn (what the compiler lets them see).
function(zelk_write_layer_graph file)
  foreach(folder IN LISTS zelk_layer_folders)
    zelk_layer_dir(${folder} dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    set(targets_of_${folder} ${targets})
    foreach(target IN LISTS targets)
      set(folder_of_${target} ${folder})
    endforeach()
  endforeach()

  set(graph "# Generated at configure time by cmake/layer_graph.cmake from the links of each folder's targets.\n")
  string(APPEND graph "set(layer_folders ${zelk_layer_folders})\n")
  set(refused "")
  foreach(folder IN LISTS zelk_layer_folders)
    set(pending "")
    foreach(target IN LISTS targets_of_${folder})
      get_target_property(links ${target} LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endforeach()
    set(seen "")
    set(allowed "")
    while(pending)
      list(POP_FRONT pending item)
      if(item IN_LIST seen OR NOT DEFINED folder_of_${item})
        continue()
      endif()
      list(APPEND seen ${item})
      if(NOT folder_of_${item} STREQUAL folder AND NOT folder_of_${item} IN_LIST allowed)
        list(APPEND allowed ${folder_of_${item}})
      endif()
      get_target_property(exposed ${item} INTERFACE_LINK_LIBRARIES)
      if(exposed)
        list(APPEND pending ${exposed})
      endif()
    endwhile()

    zelk_layer_level(${folder} level)
    foreach(used IN LISTS allowed)
      zelk_layer_level(${used} used_level)
      if(NOT used_level LESS level)
        string(APPEND refused "  ${folder} uses ${used}, which is not below it\n")
      endif()
      if(folder IN_LIST zelk_numeric_folders AND used IN_LIST zelk_window_folders)
        string(APPEND refused "  ${folder} uses ${used}: the numeric core uses no windows\n")
      endif()
    endforeach()
    list(SORT allowed)
    string(APPEND graph "set(allowed_${folder} ${allowed})\n")
  endforeach()
  if(refused)
    message(FATAL_ERROR "Links that point up the layers or sideways:\n${refused}")
  endif()
  file(WRITE ${file} "${graph}")
endfunction()
