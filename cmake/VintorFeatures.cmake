# vintor_add_feature(<library>
#   [SOURCES <file>...]           the library's C++ outside its QML module
#   [PUBLIC_LINKS <target>...]    what the library's headers need, handed on to its dependants
#   [PRIVATE_LINKS <target>...]   what only its own code needs
#   [URI <Vintor.X>               the library's QML module, version 1.0, under /qt/qml
#    [QML_DEPENDENCIES <uri>...]  the modules its QML imports
#    [QML_SOURCES <file>...]      the module's C++: the faces, models and forms QML sees
#    [QML_FILES <file>...]        the module's views
#    [QML_BARE_NAMES]             the views' resources named by their bare file names
#                                 (qrc:/qt/qml/Vintor/X/View.qml, for views opened by their URL)
#    [QML_FACES <file>]])         the accessors of the faces and views' sources QML reads, which
#                                 register themselves: linked wherever the library is
# One static library of a feature, with its QML module when it has views. A folder that holds
# two libraries (a part linked after features built later) calls it once for each.
#
# The module's type registration includes the headers of its C++ by their bare names, so the
# library sees its `presentation/` folder. The folder's `tests/` are added once, with its first
# library: the tests name the folder's other libraries, which CMake finds when it generates the
# build.
# vintor_link_registrations(<library> <file>): <file> joins the static <library>, and every
# program or shared library that links <library>, directly or through other static libraries,
# links the file's object too, although nothing names what it defines: a file whose static
# objects register themselves (the QML faces, the composition's platform parts) would otherwise
# be left out of the link. The file says `VINTOR_LINKED_REGISTRATIONS;`
# (state/qml_face_provider.h), which defines the symbol the library's link options ask for.
function(vintor_link_registrations library file)
  string(MAKE_C_IDENTIFIER "vintor_registrations_of_${library}" anchor)
  target_sources(${library} PRIVATE ${file})
  set_property(SOURCE ${file} APPEND PROPERTY COMPILE_DEFINITIONS
    VINTOR_REGISTRATIONS_ANCHOR=${anchor})
  target_link_options(${library} INTERFACE "LINKER:--undefined=${anchor}")
endfunction()

function(vintor_add_feature library)
  cmake_parse_arguments(PARSE_ARGV 1 F "QML_BARE_NAMES" "URI;QML_FACES"
    "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS;QML_DEPENDENCIES;QML_SOURCES;QML_FILES")
  if(F_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vintor_add_feature(${library}): unknown arguments ${F_UNPARSED_ARGUMENTS}")
  endif()
  if(F_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "vintor_add_feature(${library}): no value for ${F_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT F_URI AND (F_QML_DEPENDENCIES OR F_QML_SOURCES OR F_QML_FILES OR F_QML_BARE_NAMES
                    OR F_QML_FACES))
    message(FATAL_ERROR "vintor_add_feature(${library}): QML arguments without a module URI")
  endif()

  add_library(${library} STATIC ${F_SOURCES})
  target_link_libraries(${library} PUBLIC ${F_PUBLIC_LINKS} PRIVATE ${F_PRIVATE_LINKS})

  if(F_URI)
    if(F_QML_BARE_NAMES)
      foreach(view IN LISTS F_QML_FILES)
        get_filename_component(name ${view} NAME)
        set_source_files_properties(${view} PROPERTIES QT_RESOURCE_ALIAS ${name})
      endforeach()
    endif()
    set(qml_files "")
    if(F_QML_FILES)
      set(qml_files QML_FILES ${F_QML_FILES})
    endif()
    qt_add_qml_module(${library}
      URI ${F_URI}
      VERSION 1.0
      RESOURCE_PREFIX /qt/qml
      DEPENDENCIES ${F_QML_DEPENDENCIES}
      SOURCES ${F_QML_SOURCES}
      ${qml_files})
    target_include_directories(${library} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/presentation)
    if(F_QML_FACES)
      vintor_link_registrations(${library} ${F_QML_FACES})
    endif()
  endif()

  get_property(tests_added DIRECTORY PROPERTY VINTOR_FEATURE_TESTS_ADDED)
  if(NOT tests_added AND (BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
     AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    set_property(DIRECTORY PROPERTY VINTOR_FEATURE_TESTS_ADDED ON)
    add_subdirectory(tests)
  endif()
endfunction()
