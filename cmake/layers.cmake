# SPDX-License-Identifier: GPL-3.0-or-later
# Which folders a layer's sources may include from, made a fact of the build rather than
# of a grep: each layer compiles against a folder of its own that shows only what it may
# use, as links into the sources, so that including anything else is "not found". The
# headers keep their paths from the top ("platform/wavein/wave_in.h").
#
#   trazan_layer(TARGET FOLDERS folder... [HEADERS header...])
#       TARGET's sources see these folders, and these single headers of other folders.
#   trazan_unless_layer_whole_tree(TARGET)
#       A target that is no layer (tests, benchmarks, tools) sees the whole source tree.
function(trazan_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;HEADERS")
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  # What an earlier configure showed and this one does not, goes.
  file(GLOB_RECURSE shown LIST_DIRECTORIES true ${view}/*)
  foreach(entry ${shown})
    if(IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    endif()
  endforeach()
  foreach(path ${arg_FOLDERS} ${arg_HEADERS})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "trazan_layer(${target}): no ${path} in the sources")
    endif()
    get_filename_component(parent ${view}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${view}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
  set_property(TARGET ${target} PROPERTY TRAZAN_LAYER ${view})
endfunction()

function(trazan_unless_layer_whole_tree target)
  get_target_property(layer ${target} TRAZAN_LAYER)
  if(NOT layer)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  endif()
endfunction()
