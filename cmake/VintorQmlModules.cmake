# The QML modules are static plug-ins. Qt gives each plug-in target an initializer object
# (`<plugin>_init`, a generated Q_IMPORT_PLUGIN) that it adds to every program or shared library
# linking the plug-in, directly or through static libraries, so a module registers itself
# wherever its plug-in is linked: no source file lists the modules it imports.

# vintor_qml_plugins_in(dir out_var): the plug-in targets of the QML modules defined in `dir`
# or below it, as their own qt_add_qml_module calls made them.
function(vintor_qml_plugins_in dir out_var)
  set(plugins "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(uri ${target} QT_QML_MODULE_URI)
    get_target_property(plugin ${target} QT_QML_MODULE_PLUGIN_TARGET)
    if(uri AND plugin AND TARGET ${plugin})
      list(APPEND plugins ${plugin})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vintor_qml_plugins_in(${subdir} found)
    list(APPEND plugins ${found})
  endforeach()
  set(${out_var} ${plugins} PARENT_SCOPE)
endfunction()

# vintor_qml_modules_in(dir out_var): the QML modules' own targets (those that carry a module
# URI, each with its `<target>_qmllint`) defined in `dir` or below it.
function(vintor_qml_modules_in dir out_var)
  set(modules "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(uri ${target} QT_QML_MODULE_URI)
    if(uri AND TARGET ${target}_qmllint)
      list(APPEND modules ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vintor_qml_modules_in(${subdir} found)
    list(APPEND modules ${found})
  endforeach()
  set(${out_var} ${modules} PARENT_SCOPE)
endfunction()
