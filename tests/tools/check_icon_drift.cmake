# Regenerates the bundle's icon files with icongen into a scratch folder and fails if any of them
# differs from the committed copy under icons/.
#   cmake -DICONGEN=<icongen> -DSCRATCH=<folder> -DCOMMITTED=<repo>/icons -P check_icon_drift.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${ICONGEN} ${SCRATCH} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "icongen failed: ${rc}")
endif()
set(drift "")
foreach(name 32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name} ${COMMITTED}/${name}
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND drift ${name})
  endif()
endforeach()
if(drift)
  message(FATAL_ERROR "icons/ differs from what icongen draws: ${drift}\n"
                      "regenerate with: icongen <folder> and copy the five bundle files into icons/")
endif()
message(STATUS "icons/ matches icongen's output")
