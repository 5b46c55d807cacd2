# tavelo_windows_image(<target>): turns <target> into the shipped Windows image: a 64-bit GUI
# program (subsystem version 6.0) with a 1 MiB / 4 KiB main stack, high-entropy ASLR, dynamic base,
# NX compatibility and terminal-server awareness, statically linked and stripped, carrying the
# resources of res/tavelo.rc (icon group 32512 drawn by icongen, version block, manifest).
function(tavelo_windows_image target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/res/tavelo.rc)
  # windres finds tavelo.ico in the icon folder and tavelo.manifest beside the script.
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/res/tavelo.rc APPEND PROPERTY INCLUDE_DIRECTORIES
               ${TAVELO_ICON_DIR} ${CMAKE_SOURCE_DIR}/res)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/res/tavelo.rc APPEND PROPERTY OBJECT_DEPENDS
               ${TAVELO_ICON_DIR}/tavelo.ico ${CMAKE_SOURCE_DIR}/res/tavelo.manifest)
  add_dependencies(${target} tavelo_icons)
  target_link_options(${target} PRIVATE
    -mwindows
    -static -static-libgcc -static-libstdc++
    -s
    # -Wl would split the stack's "reserve,commit" at the comma.
    "SHELL:-Xlinker --subsystem -Xlinker windows:6.0"
    "SHELL:-Xlinker --stack -Xlinker 1048576,4096"
    -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -Wl,--tsaware)
endfunction()
