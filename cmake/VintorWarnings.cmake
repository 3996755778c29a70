# The compiler warnings of our own code. Third-party headers (Qt, QCoro, nlohmann-json,
# GoogleTest, liblinphone) come in through imported targets or SYSTEM include folders, so they
# never warn; what does warn is ours and, with VINTOR_WERROR (the default, and what CI and the
# test script build with), fails the build.
option(VINTOR_WERROR "Fail the build on a compiler warning in our code" ON)

set(VINTOR_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual)
if(VINTOR_WERROR)
  list(APPEND VINTOR_WARNING_FLAGS -Werror)
endif()

# vintor_warnings(target...): our warning flags for the sources of the targets, which also build
# without Qt's lower-case keywords (`signals`, `slots`, `emit`, `foreach`): our code says
# Q_SIGNALS, Q_SLOTS and Q_EMIT, and the names stay free for other libraries' headers. Nor does
# a `const char*` turn into a QString unseen: a literal is a QStringLiteral (UTF-16, so the
# Spanish texts' accents stay right) and bytes from outside are decoded with QString::fromUtf8.
function(vintor_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${VINTOR_WARNING_FLAGS})
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII)
  endforeach()
endfunction()

# vintor_warnings_in(dir): our warning flags for every target that compiles code, defined in
# `dir` or below it (the targets Qt's QML modules add with them included).
function(vintor_warnings_in dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      vintor_warnings(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vintor_warnings_in(${subdir})
  endforeach()
endfunction()
