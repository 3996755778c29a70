# Where the build type carries debug information (Debug, RelWithDebInfo: tools/build.sh builds
# the latter), each object keeps its own in a .dwo file beside it (split DWARF), compressed
# (zlib): the libraries and programs that link it hold only a skeleton that points there. Left
# in the objects, the whole application's debug information was copied into every program that
# links it, and made up 300 of the 313 MB of the largest test program and 21 GB of a full build
# with the tests. gdb, perf and llvm-symbolizer find the .dwo files in the build folder; the
# package is stripped of debug information either way.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND UNIX AND NOT APPLE)
  set(vintor_debug_configs "$<CONFIG:Debug,RelWithDebInfo>")
  add_compile_options("$<${vintor_debug_configs}:-gsplit-dwarf>" "$<${vintor_debug_configs}:-gz>")
  add_link_options("$<${vintor_debug_configs}:-gz>")
endif()
