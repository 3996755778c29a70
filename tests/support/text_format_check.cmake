# Every Text, Label and TextEdit in our QML says how its text is read (`textFormat`): left out,
# Qt guesses rich text from the text itself, and a caller's name such as "<img src=…>" would be
# drawn as a page. An item that the check should pass without it does not exist: a view that
# wants markup says `Text.StyledText` and escapes what came from outside.
#
# cmake -DSOURCE_DIR=<tree> -P text_format_check.cmake
# Looks at every .qml file under <tree>/morvane, <tree>/vintor_connect and <tree>/host.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR must be set")
endif()

file(GLOB_RECURSE qml_files LIST_DIRECTORIES false
  ${SOURCE_DIR}/morvane/*.qml ${SOURCE_DIR}/vintor_connect/*.qml ${SOURCE_DIR}/host/*.qml)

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
  # said its format yet, "-" for any other brace.
  set(stack "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Strings and comments hold no code.
    string(REGEX REPLACE "\"[^\"]*\"" "\"\"" line "${line}")
    string(REGEX REPLACE "'[^']*'" "''" line "${line}")
    string(REGEX REPLACE "//.*$" "" line "${line}")
    string(REGEX MATCHALL
      "(^|[^A-Za-z0-9_.])([A-Za-z_][A-Za-z0-9_]*\\.)?(Text|Label|TextEdit)[ \t]*{|textFormat[ \t]*:|{|}"
      tokens "${line}")
    foreach(token IN LISTS tokens)
      if(token MATCHES "(Text|Label|TextEdit)[ \t]*{$")
        list(APPEND stack "text:${number}")
      elseif(token MATCHES "^textFormat")
        list(LENGTH stack depth)
        if(depth GREATER 0)
          list(GET stack -1 top)
          if(top MATCHES "^text:")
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
  message(FATAL_ERROR "${count} text items do not say their format "
    "(add `textFormat: Text.PlainText`)")
endif()
list(LENGTH qml_files count)
message(STATUS "${count} QML files: every text item says its format")
