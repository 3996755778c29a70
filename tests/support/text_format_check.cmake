# Every Text, Label and TextEdit in our QML says how its text is read (`textFormat`): left out,
# Qt guesses rich text from the text itself, and a caller's name such as "<img src=…>" would be
# drawn as a page. An item that the check should pass without it does not exist: a view that
# wants markup says `Text.StyledText` and escapes what came from outside.
#
# The controls whose style draws their `text` with a label of its own (buttons, menu and list
# items, check boxes, radio buttons, switches, tab buttons, a tooltip declared as an item) read
# it the same way: each gives its own `contentItem` (a plain Text). A ComboBox draws its items
# with its `delegate`, so it gives one (whose label the rule above checks). The attached
# tooltip (`ToolTip.text`) is the engine's one shared instance, made plain by
# `morvane::showToolTipsAsPlainText`.
#
# cmake -DSOURCE_DIR=<tree> -P text_format_check.cmake
# Looks at every .qml file under <tree>/morvane, <tree>/vintor_connect and <tree>/host.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR must be set")
endif()

file(GLOB_RECURSE qml_files LIST_DIRECTORIES false
  ${SOURCE_DIR}/morvane/*.qml ${SOURCE_DIR}/vintor_connect/*.qml ${SOURCE_DIR}/host/*.qml)

set(text_types "Text|Label|TextEdit")
set(label_types "Button|ToolButton|RoundButton|DelayButton|TabButton|CheckBox|RadioButton|Switch")
string(APPEND label_types "|MenuItem|MenuBarItem|ItemDelegate|CheckDelegate|RadioDelegate")
string(APPEND label_types "|SwitchDelegate|SwipeDelegate|ToolTip")
set(item_types "ComboBox")

set(breaches "")
foreach(path IN LISTS qml_files)
  file(READ ${path} text)
  # One list entry a line: the characters CMake reads as list syntax taken out first.
  string(REPLACE "\\" "" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${path})
  # The open objects and blocks, innermost last: "text:<line>" for a text item that has not
  # said its format yet, "label:<line>:<type>" for a control that has not given its label,
  # "items:<line>:<type>" for one that has not given its delegate, "-" for any other brace.
  set(stack "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Strings and comments hold no code.
    string(REGEX REPLACE "\"[^\"]*\"" "\"\"" line "${line}")
    string(REGEX REPLACE "'[^']*'" "''" line "${line}")
    string(REGEX REPLACE "//.*$" "" line "${line}")
    string(REGEX MATCHALL
      "(^|[^A-Za-z0-9_.])([A-Za-z_][A-Za-z0-9_]*\\.)?(${text_types}|${label_types}|${item_types})[ \t]*{|(textFormat|contentItem|delegate)[ \t]*:|{|}"
      tokens "${line}")
    foreach(token IN LISTS tokens)
      if(token MATCHES "(^|[^A-Za-z0-9_])(${text_types})[ \t]*{$")
        list(APPEND stack "text:${number}")
      elseif(token MATCHES "(^|[^A-Za-z0-9_])(${label_types})[ \t]*{$")
        list(APPEND stack "label:${number}:${CMAKE_MATCH_2}")
      elseif(token MATCHES "(^|[^A-Za-z0-9_])(${item_types})[ \t]*{$")
        list(APPEND stack "items:${number}:${CMAKE_MATCH_2}")
      elseif(token MATCHES "^(textFormat|contentItem|delegate)")
        set(said_kind "${CMAKE_MATCH_1}")
        list(LENGTH stack depth)
        if(depth GREATER 0)
          list(GET stack -1 top)
          if((top MATCHES "^text:" AND said_kind STREQUAL "textFormat")
             OR (top MATCHES "^label:" AND said_kind STREQUAL "contentItem")
             OR (top MATCHES "^items:" AND said_kind STREQUAL "delegate"))
            list(REMOVE_AT stack -1)
            list(APPEND stack "said")
          endif()
        endif()
      elseif(token MATCHES "{$")
        list(APPEND stack "-")
      elseif(token STREQUAL "}")
        list(LENGTH stack depth)
        if(depth GREATER 0)
          list(GET stack -1 top)
          list(REMOVE_AT stack -1)
          if(top MATCHES "^text:([0-9]+)$")
            list(APPEND breaches "${rel}:${CMAKE_MATCH_1}: a text item without textFormat")
          elseif(top MATCHES "^label:([0-9]+):(.*)$")
            list(APPEND breaches
              "${rel}:${CMAKE_MATCH_1}: a ${CMAKE_MATCH_2} without a contentItem of its own")
          elseif(top MATCHES "^items:([0-9]+):(.*)$")
            list(APPEND breaches
              "${rel}:${CMAKE_MATCH_1}: a ${CMAKE_MATCH_2} without a delegate of its own")
          endif()
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches)
  foreach(breach IN LISTS breaches)
    message(NOTICE "${breach}")
  endforeach()
  list(LENGTH breaches count)
  message(FATAL_ERROR "${count} items read their text as the style guesses "
    "(a text item: add `textFormat: Text.PlainText`; a control: a `contentItem` Text that "
    "says it; a ComboBox: a `delegate` with one)")
endif()
list(LENGTH qml_files count)
message(STATUS "${count} QML files: every text item and control says how its text is read")
