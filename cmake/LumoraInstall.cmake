# What `cmake --install <build> --prefix <dir>` puts where. The installed tree is relocatable: every
# file finds the others relative to itself, through $ORIGIN run paths and its own file's folder,
# never through a path of the build tree.
#
#   <prefix>/bin/lumora-host                 a link to the program in the viewer's folder
#   <prefix>/<libdir>/lumora/                the viewer's folder: lumora-host, Lumora.api, Lumora.DEU
#   <prefix>/<libdir>/lumora/system/         the platform library liblumora_win.so, its transfer
#                                            back end lumora_win_transfer.so and the system
#                                            modules User32.dll, mscms.dll and LOGOSYNC.DLL
#   <prefix>/<datadir>/lumora/examples/      the example proof and its display profile
#
# lumora-host finds the plug-in beside its own file (the link in bin/ resolves to it); the plug-in
# finds Lumora.DEU beside itself; GetSystemDirectoryW answers the folder of liblumora_win.so, where
# the system modules are; liblumora_win.so loads its transfer back end from its own folder.
include(GNUInstallDirs)

# What the installed tree holds, and all the main job runs: `cmake --build <build> --target
# lumora_deliverables` builds these and what they link, without a test program or benchmark.
set(LUMORA_DELIVERABLES lumora-host Lumora.api lumora_deu lumora_win lumora_win_transfer
    lumora_user32 lumora_mscms lumora_logosync)
add_custom_target(lumora_deliverables)
add_dependencies(lumora_deliverables ${LUMORA_DELIVERABLES})

set(LUMORA_INSTALL_VIEWER_DIR ${CMAKE_INSTALL_LIBDIR}/lumora)
set(LUMORA_INSTALL_SYSTEM_DIR ${LUMORA_INSTALL_VIEWER_DIR}/system)

# The program and the plug-in load the platform library from system/ beside them; the system modules
# load it from their own folder.
set_target_properties(lumora-host Lumora.api PROPERTIES INSTALL_RPATH "$ORIGIN/system")
set_target_properties(lumora_user32 lumora_mscms lumora_logosync PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS lumora-host RUNTIME DESTINATION ${LUMORA_INSTALL_VIEWER_DIR})
install(TARGETS Lumora.api lumora_deu LIBRARY DESTINATION ${LUMORA_INSTALL_VIEWER_DIR})
install(TARGETS lumora_win lumora_win_transfer LIBRARY DESTINATION ${LUMORA_INSTALL_SYSTEM_DIR})
install(TARGETS lumora_user32 lumora_mscms lumora_logosync LIBRARY DESTINATION ${LUMORA_INSTALL_SYSTEM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/proof.pdf ${PROJECT_SOURCE_DIR}/examples/display.icc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lumora/examples)

# bin/lumora-host: a relative link, so that the tree may move as a whole.
cmake_path(RELATIVE_PATH LUMORA_INSTALL_VIEWER_DIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
           OUTPUT_VARIABLE lumora_viewer_from_bin)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(REMOVE \"\${bin}/lumora-host\")
  message(STATUS \"Installing: \${bin}/lumora-host -> ${lumora_viewer_from_bin}/lumora-host\")
  file(CREATE_LINK \"${lumora_viewer_from_bin}/lumora-host\" \"\${bin}/lumora-host\" SYMBOLIC)
")
