# What `cmake --install <build> --prefix <dir>` puts where. The installed tree is relocatable: every
# file finds the others relative to itself, through $ORIGIN run paths and its own file's folder,
# never through a path of the build tree. LUMORA_INSTALL_LAYOUT below lists it file by file.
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

# The installed tree, every file relative to the prefix: the one list of it. The rules below put the
# files there; scripts/install_check.sh installs a build and compares what it finds with this list
# (written into the build folder as install_layout.txt), failing on a file missing or one not listed.
set(LUMORA_INSTALL_LAYOUT
  ${CMAKE_INSTALL_BINDIR}/lumora-host                 # a link to the program in the viewer's folder
  ${LUMORA_INSTALL_VIEWER_DIR}/lumora-host            # the viewer's folder: the program, the plug-in
  ${LUMORA_INSTALL_VIEWER_DIR}/Lumora.api             # and its German module
  ${LUMORA_INSTALL_VIEWER_DIR}/Lumora.DEU
  ${LUMORA_INSTALL_SYSTEM_DIR}/liblumora_win.so       # the platform library, its transfer back end
  ${LUMORA_INSTALL_SYSTEM_DIR}/lumora_win_transfer.so
  ${LUMORA_INSTALL_SYSTEM_DIR}/User32.dll             # and the system modules loaded by name
  ${LUMORA_INSTALL_SYSTEM_DIR}/mscms.dll
  ${LUMORA_INSTALL_SYSTEM_DIR}/LOGOSYNC.DLL
  ${CMAKE_INSTALL_DATADIR}/lumora/examples/proof.pdf  # the example proof and its display profile
  ${CMAKE_INSTALL_DATADIR}/lumora/examples/display.icc)
list(JOIN LUMORA_INSTALL_LAYOUT "\n" lumora_install_layout_text)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/install_layout.txt CONTENT "${lumora_install_layout_text}\n" @ONLY)

# The modules of the installed tree, each with the entry points its callers look up by name (the viewer
# the plug-in's, the plug-in its German module's, the colour library the system modules' and the outside
# library's, lumora_win its transfer back end's); the platform library is loaded as the others link it,
# and what they take from it is bound as each of them loads. scripts/install_check.sh loads each one
# from the installed tree and looks its entry points up (install_modules.txt in the build folder, one
# module a line: its file, then its entry points), and fails on an installed file below the viewer's
# folder, the program aside, that the list does not name.
set(LUMORA_INSTALL_MODULES
  "${LUMORA_INSTALL_VIEWER_DIR}/Lumora.api PlugInMain LumoraResourceDirectory"
  "${LUMORA_INSTALL_VIEWER_DIR}/Lumora.DEU GetVersionResControlValues LumoraResourceDirectory"
  "${LUMORA_INSTALL_SYSTEM_DIR}/liblumora_win.so"
  "${LUMORA_INSTALL_SYSTEM_DIR}/lumora_win_transfer.so lumora_win_transfer_entries"
  "${LUMORA_INSTALL_SYSTEM_DIR}/User32.dll EnumDisplayDevicesW GetMonitorInfoW MonitorFromRect"
  "${LUMORA_INSTALL_SYSTEM_DIR}/mscms.dll AssociateColorProfileWithDeviceW CloseColorProfile \
CreateMultiProfileTransform DeleteColorTransform GetCMMInfo GetColorDirectoryW GetColorProfileHeader \
InstallColorProfileW IsColorProfileValid OpenColorProfileW SelectCMM TranslateColors"
  "${LUMORA_INSTALL_SYSTEM_DIR}/LOGOSYNC.DLL LgoConcatProfiles LgoDisposeMatchTransform LgoDisposeProfLink \
LgoICCMatchColors LgoLinkMatchColors LgoMakeMemFile LgoNewTransformPtr LgoProfiles2DVL LgoProfiles2Link")
list(JOIN LUMORA_INSTALL_MODULES "\n" lumora_install_modules_text)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/install_modules.txt CONTENT "${lumora_install_modules_text}\n" @ONLY)

# The program and the plug-in load the platform library from system/ beside them; the system modules
# load it from their own folder.
set_target_properties(lumora-host Lumora.api PROPERTIES INSTALL_RPATH "$ORIGIN/system")
set_target_properties(lumora_user32 lumora_mscms lumora_logosync PROPERTIES INSTALL_RPATH "$ORIGIN")
# The build tree's files carry the installed run paths too, so that no run path is rewritten at
# install: CMake leaves a run path it is to rewrite in place with a ':' at its end, an empty element
# that the dynamic loader reads as the working folder, so that a library of a needed name in the
# folder a program was started from would be loaded. A link system/ beside the program and the
# plug-in leads to the platform library's folder, as the folder of that name does when installed.
set_target_properties(lumora-host Lumora.api lumora_user32 lumora_mscms lumora_logosync PROPERTIES
                      BUILD_WITH_INSTALL_RPATH ON)
add_custom_target(lumora_system_links
  COMMAND ${CMAKE_COMMAND} -E create_symlink
          $<PATH:RELATIVE_PATH,$<TARGET_FILE_DIR:lumora_win>,$<TARGET_FILE_DIR:lumora-host>>
          $<TARGET_FILE_DIR:lumora-host>/system
  COMMAND ${CMAKE_COMMAND} -E create_symlink
          $<PATH:RELATIVE_PATH,$<TARGET_FILE_DIR:lumora_win>,$<TARGET_FILE_DIR:Lumora.api>>
          $<TARGET_FILE_DIR:Lumora.api>/system
  VERBATIM)
add_dependencies(lumora-host lumora_system_links)
add_dependencies(Lumora.api lumora_system_links)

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
