# The include rules catch what they are there for: each case lays out a small source tree with
# one file, runs include_rules.cmake over it and expects the breach it names, or a clean run.
# Run with cmake -DRULES=<include_rules.cmake> -DWORK_DIR=<scratch folder> -P.
if(NOT RULES OR NOT WORK_DIR)
  message(FATAL_ERROR "RULES and WORK_DIR must be set")
endif()

set(failures "")
set(index 0)

# One case: the file under vintor_connect/src/features (or, as "app/…", under vintor_connect/src),
# what the run must report ("" for a clean run), then the file's lines.
function(check rel expected)
  math(EXPR index "${index} + 1")
  set(index ${index} PARENT_SCOPE)
  list(JOIN ARGN "\n" text)
  set(tree ${WORK_DIR}/case-${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/vintor_connect/src/state/value_holder.h "#pragma once\n")
  file(WRITE ${tree}/vintor_connect/src/state/state_scope.h "#pragma once\n")
  if(rel MATCHES "^([a-z_]+)/qml/.*\\.qml$")
    # A view: its feature's folder declares the QML module it belongs to.
    file(WRITE ${tree}/vintor_connect/src/features/${CMAKE_MATCH_1}/CMakeLists.txt
      "qt_add_qml_module(views\n  URI ${view_module}\n)\n")
    file(WRITE ${tree}/vintor_connect/src/features/${rel} "${text}\n")
  elseif(rel MATCHES "^app/")
    file(WRITE ${tree}/vintor_connect/src/${rel} "${text}\n")
  else()
    file(WRITE ${tree}/vintor_connect/src/features/${rel} "#pragma once\n${text}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${RULES}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(report "${out}${err}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      list(APPEND failures "case ${index}, ${rel}: should pass\n${report}")
    endif()
  else()
    set(name "features/${rel}")
    if(rel MATCHES "^app/")
      set(name "${rel}")
    endif()
    string(FIND "${report}" "${name}: " named)
    string(FIND "${report}" "${expected}" found)
    if(result EQUAL 0 OR named EQUAL -1 OR found EQUAL -1)
      list(APPEND failures "case ${index}, ${rel}: should report \"${expected}\"\n${report}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Values (domain/ and <feature>_types.h) include no holder of any feature.
check(lines/domain/line_status.h
  "holders in values: use \"features/account/account_types.h\""
  "#include \"features/account/account.h\"")
check(lines/lines_types.h
  "holders in values: use \"features/lines/lines_types.h\""
  "#include \"features/lines/lines.h\"")
check(lines/domain/line_status.cpp "a holder's or a view's header in values"
  "#include \"features/lines/data/line_modes_notifiers.h\"")
check(lines/domain/line_status.h "a holder's or a view's header in values"
  "#include \"features/centrals/presentation/centrals_qml.h\"")
check(lines/lines_types.h "the state scope's holders in values"
  "#include \"value_holder.h\"")
check(diagnostics/domain/diagnostic_log.h "a QObject in values"
  "class DiagnosticLog : public QObject" "{" "    Q_OBJECT" "}")
# A public header includes no view's header.
check(lines/lines.h "a view's header in a public header"
  "#include \"features/lines/presentation/lines_screen_model.h\"")
# Another feature only through its public headers.
check(lines/data/line_list_notifiers.h "use \"features/account/account.h\""
  "#include \"features/account/data/accounts_notifier.h\"")
# A feature's views see another feature's only through its public headers.
check(dialer/presentation/dialer_views.cpp "use \"features/history/history.h\""
  "#include \"features/history/presentation/call_history_qml.h\"")
check(call/presentation/calls_panel_model.h "use \"features/lines/lines.h\""
  "#include \"features/lines/presentation/lines_screen_model.h\"")
# The composition includes a feature's faces only where they hand over against the features'
# order; the others are its feature's to wire.
check(app/composition.cpp "a face without a hand-over: its feature wires it"
  "#include \"features/centrals/presentation/centrals_qml.h\""
  "#include \"features/codes/presentation/feature_codes_qml.h\"")
check(app/composition.h "a face without a hand-over: its feature wires it"
  "#include \"features/audio/presentation/audio_qml.h\"")
check(app/composition.cpp ""
  "#include \"features/codes/codes.h\"" "#include \"features/codes/data/feature_codes_notifier.h\""
  "#include \"features/lines/presentation/lines_screen_model.h\""
  "#include \"features/shell/presentation/shell_controller.h\"")
# A feature's tests stand on their feature and those under it, never on the composition root.
check(audio/tests/audio_view_world.h
  "\"app/composition.h\" (a feature's test on the composition root)"
  "#include \"app/composition.h\"")
check(settings/tests/settings_screen_view_test.cpp
  "\"composition_world.h\" (a feature's test on the composition root)"
  "#include \"composition_world.h\"")
check(diagnostics/tests/CMakeLists.txt
  "vintor_app (a feature's test links its feature, not the app)"
  "vintor_add_gtest(vintor_diagnostics_view_test"
  "  SOURCES diagnostics_view_test.cpp"
  "  LIBS vintor_app vintor_diagnostics_screens)")
check(diagnostics/tests/CMakeLists.txt ""
  "vintor_add_gtest(vintor_diagnostics_view_test"
  "  LIBS vintor_app_identity vintor_diagnostics_screens vintor_test_world)")
check(audio/tests/audio_screens_view_test.cpp ""
  "#include \"app/app_identity.h\"" "#include \"features/audio/audio.h\""
  "#include \"scope_world.h\"")
# What each may include.
check(lines/domain/line_status.h ""
  "#include \"features/account/account_types.h\"" "#include \"features/lines/domain/line_mode.h\""
  "#include \"sip_types.h\"" "class LineStatus" "{" "    Q_GADGET" "}")
check(lines/data/line_list_notifiers.h ""
  "#include \"features/account/account.h\"" "#include \"features/lines/lines_types.h\""
  "#include \"value_holder.h\"" "    Q_OBJECT")
check(lines/lines.h ""
  "#include \"features/lines/data/line_modes_notifiers.h\""
  "#include \"features/lines/lines_types.h\"" "#include \"state_scope.h\"")
# A view imports the framework's modules, the state's and those of the features built before
# its own, never one built after it: that one's view comes from the root view as a `Component`.
set(view_module Vintor.History)
check(history/qml/HistoryEntryCard.qml "import Vintor.Audio (built after Vintor.History)"
  "import QtQuick" "import Morvane.Ui" "import Vintor.History" "import Vintor.Audio")
check(history/qml/HistoryScreen.qml "import Vintor.Dialer (built after Vintor.History)"
  "import QtQuick" "import Vintor.Dialer")
check(history/qml/HistoryScreen.qml ""
  "import QtQuick" "import QtQuick.Layouts" "import Morvane.Ui" "import Vintor.State"
  "import Vintor.Accounts" "import Vintor.History")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "The include rules missed or misread a case:\n${text}")
endif()
message(STATUS "The include rules report each breach")
