# Fails when a file of the ui folder FOLDER (relative to src, the working
# directory) includes a ui folder outside ALLOWED (comma-separated folders
# such as "view/ui,ui"); writes STAMP otherwise. Run by lmr_ui_library.
string(REPLACE "," ";" allowed "${ALLOWED}")
file(GLOB files ${FOLDER}/*.cpp ${FOLDER}/*.h)
set(wrong "")
foreach(f ${files})
  file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    get_filename_component(dir ${header} DIRECTORY)
    # Only the window's folders are checked: src/ui and the features' ui/.
    if(dir STREQUAL "ui" OR dir MATCHES "/ui$")
      list(FIND allowed ${dir} at)
      if(at EQUAL -1)
        file(RELATIVE_PATH shown ${CMAKE_CURRENT_SOURCE_DIR} ${f})
        string(APPEND wrong "  ${shown}: ${header}\n")
      endif()
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "${LIBRARY} (${FOLDER}) includes ui folders it does not link "
                      "(it may use ${ALLOWED}):\n${wrong}")
endif()
file(WRITE ${STAMP} "")
