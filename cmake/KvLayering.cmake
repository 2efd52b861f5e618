# The layering check's view of the build: the folder order, every target defined under src/
# with its folder and the targets it links, and the public headers of libraries that declare
# them (kv_library PUBLIC_HEADERS). The check itself, scripts/check_layering.py, reads this
# manifest and every #include under src/.
#
# A new library is covered without naming it anywhere: kv_layering_manifest() walks every
# folder below src/ and records each target it finds there, placed in the build order by the
# KV_FOLDERS entry its folder falls under. Such a library may include headers of its own
# KV_FOLDERS entry and of earlier ones, never of a later one; it must link (directly or
# through its dependencies) the target that owns each header it includes.

function(_kv_layering_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _kv_layering_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Strips what CMake wraps around a linked name; empty when the entry names no target.
function(_kv_layering_dep entry out)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
  if(entry MATCHES "^\\$<|^::@" OR NOT TARGET "${entry}")
    set(entry "")
  endif()
  set(${out} "${entry}" PARENT_SCOPE)
endfunction()

function(kv_layering_manifest)
  set(src ${PROJECT_SOURCE_DIR}/src)
  set(lines "")
  foreach(folder ${KV_FOLDERS})
    string(APPEND lines "folder\t${folder}\n")
  endforeach()
  _kv_layering_targets(${src} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "LIBRARY|EXECUTABLE")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH rel ${src} ${dir})
    string(APPEND lines "target\t${t}\t${type}\t${rel}\n")
    set(deps "")
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${t} ${prop})
      if(value)
        list(APPEND deps ${value})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES deps)
    foreach(d ${deps})
      _kv_layering_dep("${d}" name)
      if(name)
        string(APPEND lines "dep\t${t}\t${name}\n")
      endif()
    endforeach()
    get_target_property(headers ${t} KV_PUBLIC_HEADERS)
    if(headers)
      foreach(h ${headers})
        file(RELATIVE_PATH hrel ${src} ${h})
        string(APPEND lines "public\t${t}\t${hrel}\n")
      endforeach()
    endif()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/layering-manifest.txt "${lines}")

  if(KV_BUILD_TESTS)
    add_test(NAME layering_check
      COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/check_layering.py
              --src ${src} --manifest ${PROJECT_BINARY_DIR}/layering-manifest.txt)
    set_tests_properties(layering_check PROPERTIES LABELS unit TIMEOUT 60)
  endif()
endfunction()
