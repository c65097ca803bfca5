# The engine's rooms. Each room is a folder of engine/ and a target of its own
# that names the rooms it may use. A room's headers are reached as
# "engine/<room>/..." only through a view folder in the build tree that holds
# that one room, so a room sees exactly itself and the rooms it uses (and what
# those use in turn): an include of any other room fails the build.
set(TARNWICK_ROOM_VIEWS ${PROJECT_BINARY_DIR}/rooms)

# tarnwick_room_view(<view> <path> <out>): the folder ${TARNWICK_ROOM_VIEWS}/<view>
# in which <path> leads to the current source folder, set in <out>.
function(tarnwick_room_view view path out)
  set(folder ${TARNWICK_ROOM_VIEWS}/${view})
  get_filename_component(parent ${folder}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${folder}/${path})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${folder}/${path} SYMBOLIC)
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# tarnwick_engine_room(<room> [SOURCES files...] [USES rooms...] [USES_PRIVATELY rooms...]
#                      [LIBRARIES targets...] [LIBRARIES_PRIVATELY targets...])
# makes tarnwick_engine_<room>, the interface a user of the room links: the
# room's headers, the rooms it USES and the LIBRARIES its headers need. With
# SOURCES, tarnwick_engine_<room>_objects compiles them, for
# libTarnwickEngine.so and the static archive the tests of a room's inner
# pieces link; what it USES_PRIVATELY is not passed on to the room's users.
function(tarnwick_engine_room room)
  cmake_parse_arguments(ROOM "" "" "SOURCES;USES;USES_PRIVATELY;LIBRARIES;LIBRARIES_PRIVATELY" ${ARGN})
  set(target tarnwick_engine_${room})
  tarnwick_room_view(engine-${room} engine/${room} view)
  list(TRANSFORM ROOM_USES PREPEND tarnwick_engine_)
  list(TRANSFORM ROOM_USES_PRIVATELY PREPEND tarnwick_engine_)
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${view}>)
  target_link_libraries(${target} INTERFACE ${ROOM_USES} ${ROOM_LIBRARIES})
  if(ROOM_SOURCES)
    add_library(${target}_objects OBJECT ${ROOM_SOURCES})
    target_link_libraries(${target}_objects PRIVATE ${target} ${ROOM_USES_PRIVATELY} ${ROOM_LIBRARIES_PRIVATELY})
    set_target_properties(${target}_objects PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
    # A definition that does not match its declaration would otherwise be a
    # silent new overload, leaving the declared function undefined.
    target_compile_options(${target}_objects PRIVATE -Wmissing-declarations)
    set_property(GLOBAL APPEND PROPERTY TARNWICK_ENGINE_OBJECT_ROOMS ${target}_objects)
  endif()
endfunction()
