# Batches are the same in every configuration, so the test build, which
# compiles every batch, meets any two files that cannot share one (an
# anonymous-namespace name defined in both, a macro leaking into the next).
# CMake keeps a file with options of its own (COMPILE_OPTIONS and the like)
# out of the batches; a file given such options in one configuration only
# would sit in a batch in the others, unseen. Every such file therefore says
# SKIP_UNITY_BUILD_INCLUSION itself, in every configuration.
#
# talvo_check_unity_batches() runs after every folder has been added.
function(talvo_check_unity_batches)
  if(NOT TALVO_UNITY)
    return()
  endif()
  _talvo_collect_targets(${PROJECT_SOURCE_DIR} _all)
  set(_loose "")
  foreach(t ${_all})
    get_target_property(_type ${t} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(_dir ${t} SOURCE_DIR)
    get_target_property(_sources ${t} SOURCES)
    foreach(src ${_sources})
      if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.(c|cc|cpp|cxx)$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${src}")
        set(src "${_dir}/${src}")
      endif()
      get_source_file_property(_skip "${src}" TARGET_DIRECTORY ${t} SKIP_UNITY_BUILD_INCLUSION)
      if(_skip)
        continue()
      endif()
      foreach(p COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(_v "${src}" TARGET_DIRECTORY ${t} ${p})
        if(_v)
          list(APPEND _loose "${src} (${p}, target ${t})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_loose)
    list(REMOVE_DUPLICATES _loose)
    list(JOIN _loose "\n  " _text)
    message(FATAL_ERROR "Files with options of their own need SKIP_UNITY_BUILD_INCLUSION in every "
                        "configuration, so that the batches are the same in all of them:\n  ${_text}")
  endif()
endfunction()
