# The text-format check catches what it is there for: each case writes one QML file into a small
# tree, runs text_format_check.cmake over it and expects the breach at the line it names, or a
# clean run. Run with cmake -DCHECK=<text_format_check.cmake> -DWORK_DIR=<scratch folder> -P.
if(NOT CHECK OR NOT WORK_DIR)
  message(FATAL_ERROR "CHECK and WORK_DIR must be set")
endif()

set(failures "")
set(index 0)

# One case: the line the run must report (0 for a clean run), then the file's lines.
function(check line)
  math(EXPR index "${index} + 1")
  set(index ${index} PARENT_SCOPE)
  list(JOIN ARGN "\n" text)
  set(tree ${WORK_DIR}/case-${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/vintor_connect/src/features/call/qml/Card.qml "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(report "${out}${err}")
  if(line EQUAL 0)
    if(NOT result EQUAL 0)
      list(APPEND failures "case ${index}: should pass\n${report}")
    endif()
  else()
    string(FIND "${report}" "vintor_connect/src/features/call/qml/Card.qml:${line}: " found)
    if(result EQUAL 0 OR found EQUAL -1)
      list(APPEND failures "case ${index}: should report line ${line}\n${report}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# A Text, a Label, a TextEdit without a format; one given as a control's content, one of a
# qualified module, one with its braces on one line.
check(3 "import QtQuick" "Item {" "    Text {" "        text: card.title" "    }" "}")
check(2 "import QtQuick.Controls" "Label {" "    text: \"x\"" "}")
check(4 "import QtQuick" "Column {" "    Text { textFormat: Text.PlainText }"
  "    TextEdit {" "        readOnly: true" "    }" "}")
check(3 "import QtQuick.Controls" "Button {" "    contentItem: Text { text: \"x\" }" "}")
check(3 "import QtQuick as Q" "Q.Item {" "    Q.Text {" "    }" "}")
# The format said in a nested block does not count for the item around it, and an item inside
# a text item says its own.
check(2 "import QtQuick" "Text {" "    font { bold: true" "        textFormat: Text.PlainText }"
  "}")
check(4 "import QtQuick" "Text {" "    textFormat: Text.PlainText"
  "    Text {" "        text: \"tip\"" "    }" "}")
# Clean: the format said at any place of the item, after its nested blocks too; plain and
# styled alike; "Text {" in a string or a comment is no item; names that only end in "Text".
check(0 "import QtQuick" "Item {" "    Text {" "        font { bold: true }"
  "        function f() { return 1 }" "        textFormat: Text.PlainText" "    }"
  "    Text { textFormat: Text.StyledText; text: \"<b>Hoy</b>\" }"
  "    property string s: \"Text { x }\"" "    // Text {" "    MorvaneText {" "    }" "}")

if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "${index} cases as expected")
