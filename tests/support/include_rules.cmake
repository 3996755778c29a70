# The layering of the sources, as includes show it; run with cmake -DSOURCE_DIR=<top> -P.
# - A feature's code includes another feature only through its public headers
#   (`features/<feature>/<feature>.h`, the accessors, or `features/<feature>/<feature>_types.h`,
#   the values), and never the composition root's headers (app/ but the application's
#   identity). The composition root may see more; a feature's tests see more of the features but
#   nothing of the composition root either (see the tests' part below).
# - A feature's values (its `domain/` files and its `<feature>_types.h`) include no holder: no
#   `data/` or `presentation/` header of any feature, no feature's `<feature>.h` (another
#   feature's values come through its `_types.h`), nothing of the state scope (holders,
#   providers, list models), and declare no QObject. A public header includes no
#   `presentation/` header.
# - The framework's non-visual core (config, core, data, storage, auth, i18n, modules,
#   notifications) includes nothing of its UI (morvane/src/ui).
# - A feature's views reach only down: see the views' part below.
# - The composition root wires a feature's faces only where they hand over against the
#   features' order (see `composition_hand_overs` below); every other face is wired by its
#   own feature.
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
set(state_dir ${SOURCE_DIR}/vintor_connect/src/state)
file(GLOB_RECURSE feature_files LIST_DIRECTORIES false RELATIVE ${features_dir}
  ${features_dir}/*.h ${features_dir}/*.cpp)
foreach(rel IN LISTS feature_files)
  if(rel MATCHES "(^|/)tests/" OR NOT rel MATCHES "^([^/]+)/")
    continue()
  endif()
  set(feature ${CMAKE_MATCH_1})
  set(values OFF)
  if(rel MATCHES "^[^/]+/domain/" OR rel STREQUAL "${feature}/${feature}_types.h")
    set(values ON)
  endif()
  set(public OFF)
  if(rel STREQUAL "${feature}/${feature}.h" OR rel STREQUAL "${feature}/${feature}_types.h")
    set(public ON)
  endif()
  if(values)
    file(STRINGS ${features_dir}/${rel} objects REGEX "^[ \t]*Q_OBJECT")
    if(objects)
      list(APPEND breaches "features/${rel}: a QObject in values (a holder goes to data/)")
    endif()
  endif()
  quoted_includes(${features_dir}/${rel} paths)
  foreach(path IN LISTS paths)
    # The feature whose accessors the include names, if it names a `<feature>.h`.
    set(accessors_of "")
    if(path MATCHES "^features/([^/]+)/[^/]+$")
      if(path STREQUAL "features/${CMAKE_MATCH_1}/${CMAKE_MATCH_1}.h")
        set(accessors_of ${CMAKE_MATCH_1})
      endif()
    endif()
    if(values AND path MATCHES "^features/[^/]+/(data|presentation)/")
      list(APPEND breaches "features/${rel}: \"${path}\" (a holder's or a view's header in values)")
    elseif(values AND accessors_of)
      set(use "features/${accessors_of}/${accessors_of}_types.h")
      list(APPEND breaches "features/${rel}: \"${path}\" (holders in values: use \"${use}\")")
    elseif(values AND NOT path MATCHES "/" AND EXISTS ${state_dir}/${path})
      list(APPEND breaches "features/${rel}: \"${path}\" (the state scope's holders in values)")
    elseif(public AND path MATCHES "^features/[^/]+/presentation/")
      list(APPEND breaches "features/${rel}: \"${path}\" (a view's header in a public header)")
    elseif(path MATCHES "^features/([^/]+)/")
      set(other ${CMAKE_MATCH_1})
      if(NOT other STREQUAL feature AND NOT path STREQUAL "features/${other}/${other}.h"
         AND NOT path STREQUAL "features/${other}/${other}_types.h")
        list(APPEND breaches "features/${rel}: \"${path}\" (use \"features/${other}/${other}.h\")")
      endif()
    elseif(path MATCHES "^app/" AND NOT path STREQUAL "app/app_identity.h")
      list(APPEND breaches "features/${rel}: \"${path}\" (the composition root)")
    endif()
  endforeach()
endforeach()

# A feature's tests try the feature over the features under it: they include nothing of the
# composition root (app/ but the application's identity, nor the composition's test world,
# composition_world.h) and link no `vintor_app`. The composition's own tests, the shell's and the
# end-to-end tests live in vintor_connect/tests.
file(GLOB_RECURSE feature_test_files LIST_DIRECTORIES false RELATIVE ${features_dir}
  ${features_dir}/*/tests/*)
foreach(rel IN LISTS feature_test_files)
  if(rel MATCHES "\\.(h|cpp)$")
    quoted_includes(${features_dir}/${rel} paths)
    foreach(path IN LISTS paths)
      if((path MATCHES "^app/" AND NOT path STREQUAL "app/app_identity.h")
         OR path MATCHES "(^|/)composition_world\\.h$")
        list(APPEND breaches
          "features/${rel}: \"${path}\" (a feature's test on the composition root)")
      endif()
    endforeach()
  elseif(rel MATCHES "(^|/)CMakeLists\\.txt$")
    file(STRINGS ${features_dir}/${rel} app_links REGEX "(^|[ \t(])vintor_app([ \t)]|$)")
    if(app_links)
      list(APPEND breaches
        "features/${rel}: vintor_app (a feature's test links its feature, not the app)")
    endif()
  endif()
endforeach()

# The composition root (app/composition.*) includes a feature's `presentation/` header only for
# the faces and views' sources that join features against their order; each feature wires its
# other faces itself, in its own library.
set(composition_hand_overs
  # the centrals' face counts each central's lines and clears what a deleted central leaves
  # in the feature codes and the audio settings
  features/centrals/presentation/centrals_qml.h
  # the line editor clears what a deleted line leaves in the answering machine and the audio
  features/account/presentation/account_edit_form.h
  # a contact's number goes to the dialer (`toDialer`)
  features/contacts/presentation/contact_screens.h
  # the history cards' details switch is the lines' kind; the shell's `showUnseenHistory`
  features/history/presentation/history_screen_model.h
  # a line's call goes to the dialer (`callFrom`)
  features/lines/presentation/lines_screen_model.h
  # the central editor's sources: the lines that name a central and what goes with a deleted one
  features/centrals/presentation/central_edit_form.h
  # the shell over every feature, handed to the root view, and the audio notices it shows
  features/shell/presentation/shell_controller.h
  features/shell/presentation/shell_notices.h)
set(app_dir ${SOURCE_DIR}/vintor_connect/src/app)
file(GLOB composition_files LIST_DIRECTORIES false RELATIVE ${app_dir} ${app_dir}/composition.*)
foreach(rel IN LISTS composition_files)
  quoted_includes(${app_dir}/${rel} paths)
  foreach(path IN LISTS paths)
    list(FIND composition_hand_overs "${path}" hand_over)
    if(path MATCHES "^features/[^/]+/presentation/" AND hand_over EQUAL -1)
      list(APPEND breaches
        "app/${rel}: \"${path}\" (a face without a hand-over: its feature wires it)")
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

# The softphone's views. A feature's QML (and the C++ of its presentation) names no file of
# another module by address (`qrc:`): the composition (the root view) hands one feature's view to
# another as a `Component`. A feature's QML imports Qt's modules, the framework's (`Morvane.*`),
# the state's (`Vintor.State`) and the modules of the features under it, in the order the
# features depend on each other; the four that no other feature's view uses (the backup, the
# tray's switches, the diagnostics and the settings screen) sit between the call views and the
# shell.
set(module_order Vintor.Centrals Vintor.Accounts Vintor.History Vintor.FeatureCodes
  Vintor.Contacts Vintor.Lines Vintor.AutoAnswer Vintor.Audio Vintor.Shortcuts Vintor.Dialer
  Vintor.Call Vintor.Backup Vintor.Tray Vintor.Diagnostics Vintor.Settings Vintor.Shell)
# A view that shows a view of a module built after its own gets it from the root view as a
# `Component` property; it never imports that module.

file(GLOB feature_folders LIST_DIRECTORIES true ${features_dir}/*)
foreach(folder IN LISTS feature_folders)
  get_filename_component(feature ${folder} NAME)
  if(NOT EXISTS ${folder}/CMakeLists.txt)
    continue()
  endif()
  # The module's URI argument, on a line of its own or after the library's name.
  file(STRINGS ${folder}/CMakeLists.txt uri_lines REGEX "(^|[ \t(])URI[ \t]+Vintor\\.")
  if(NOT uri_lines)
    continue()
  endif()
  string(REGEX REPLACE "^(.*[ \t(])?URI[ \t]+([A-Za-z.]+).*" "\\2" module "${uri_lines}")
  list(FIND module_order ${module} rank)
  if(rank EQUAL -1)
    list(APPEND breaches "features/${feature}: module ${module} has no place in the order")
    continue()
  endif()
  string(REPLACE "." "/" module_path ${module})

  file(GLOB_RECURSE view_files LIST_DIRECTORIES false RELATIVE ${features_dir}
    ${folder}/*.qml ${folder}/*.js ${folder}/*.h ${folder}/*.cpp)
  foreach(rel IN LISTS view_files)
    if(rel MATCHES "(^|/)tests/")
      continue()
    endif()
    file(STRINGS ${features_dir}/${rel} addresses REGEX "qrc:")
    foreach(line IN LISTS addresses)
      string(REGEX MATCHALL "qrc:[^\"' )]*" found "${line}")
      foreach(address IN LISTS found)
        if(NOT address MATCHES "^qrc:/qt/qml/${module_path}/")
          list(APPEND breaches "features/${rel}: \"${address}\" (another module's file)")
        endif()
      endforeach()
    endforeach()
    if(NOT rel MATCHES "\\.qml$")
      continue()
    endif()
    file(STRINGS ${features_dir}/${rel} imports REGEX "^[ \t]*import[ \t]")
    foreach(line IN LISTS imports)
      if(NOT line MATCHES "^[ \t]*import[ \t]+([A-Za-z0-9_.]+)")
        continue()
      endif()
      set(imported ${CMAKE_MATCH_1})
      if(imported MATCHES "^(Qt[A-Za-z0-9]*|Morvane)(\\.|$)" OR imported STREQUAL "Vintor.State"
         OR imported STREQUAL module)
        continue()
      endif()
      list(FIND module_order ${imported} imported_rank)
      if(imported_rank EQUAL -1)
        list(APPEND breaches "features/${rel}: import ${imported} (not a module of the views)")
      elseif(imported_rank GREATER rank)
        list(APPEND breaches "features/${rel}: import ${imported} (built after ${module})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches)
  list(LENGTH breaches count)
  list(JOIN breaches "\n  " text)
  message(FATAL_ERROR "${count} include(s) or view reference(s) across the layers:\n  ${text}")
endif()
message(STATUS "Includes and views follow the layers")
