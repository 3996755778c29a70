# The layering of the sources, as includes show it; run with cmake -DSOURCE_DIR=<top> -P.
# - A feature's code includes another feature only through its public header
#   (`features/<feature>/<feature>.h`), and never the composition root's headers (app/ but the
#   application's identity). Tests and the composition root may see more.
# - The framework's non-visual core (config, core, data, storage, auth, i18n, modules,
#   notifications) includes nothing of its UI (morvane/src/ui).
# Every breach is printed; the run fails when there is one.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(breaches "")

function(quoted_includes file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(paths "")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      list(APPEND paths "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# The softphone's features.
set(features_dir ${SOURCE_DIR}/vintor_connect/src/features)
file(GLOB_RECURSE feature_files LIST_DIRECTORIES false RELATIVE ${features_dir}
  ${features_dir}/*.h ${features_dir}/*.cpp)
foreach(rel IN LISTS feature_files)
  if(rel MATCHES "(^|/)tests/" OR NOT rel MATCHES "^([^/]+)/")
    continue()
  endif()
  set(feature ${CMAKE_MATCH_1})
  quoted_includes(${features_dir}/${rel} paths)
  foreach(path IN LISTS paths)
    if(path MATCHES "^features/([^/]+)/")
      set(other ${CMAKE_MATCH_1})
      if(NOT other STREQUAL feature AND NOT path STREQUAL "features/${other}/${other}.h")
        list(APPEND breaches "features/${rel}: \"${path}\" (use \"features/${other}/${other}.h\")")
      endif()
    elseif(path MATCHES "^app/" AND NOT path STREQUAL "app/app_identity.h")
      list(APPEND breaches "features/${rel}: \"${path}\" (the composition root)")
    endif()
  endforeach()
endforeach()

# The framework's non-visual core: an include that names a file of the UI, by its path from
# morvane/src or from one of the UI's folders.
set(framework_dir ${SOURCE_DIR}/morvane/src)
file(GLOB ui_folders LIST_DIRECTORIES true ${framework_dir}/ui/*)
list(FILTER ui_folders INCLUDE REGEX "/[^/.]+$")
foreach(part IN ITEMS config core data storage auth i18n modules notifications)
  file(GLOB_RECURSE core_files LIST_DIRECTORIES false RELATIVE ${framework_dir}
    ${framework_dir}/${part}/*.h ${framework_dir}/${part}/*.cpp)
  foreach(rel IN LISTS core_files)
    quoted_includes(${framework_dir}/${rel} paths)
    foreach(path IN LISTS paths)
      set(ui_file "")
      if(path MATCHES "^ui/")
        set(ui_file ${path})
      else()
        foreach(folder IN ITEMS ${framework_dir}/ui ${ui_folders})
          if(EXISTS ${folder}/${path})
            set(ui_file ${path})
          endif()
        endforeach()
      endif()
      if(ui_file)
        list(APPEND breaches "morvane/src/${rel}: \"${path}\" (the framework's UI)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches)
  list(LENGTH breaches count)
  list(JOIN breaches "\n  " text)
  message(FATAL_ERROR "${count} include(s) across the layers:\n  ${text}")
endif()
message(STATUS "Includes follow the layers")
