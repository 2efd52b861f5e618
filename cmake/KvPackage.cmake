# What the Debian package installs, as the component "korvani": the two programs and what they
# load beside them, in one folder of their own (lib/korvani under the prefix), and the menu
# entry. Staged by `cmake --install --component korvani --prefix <root>/usr` from
# packaging/build_deb.py, which adds the icons, the documents and the control files.
function(kv_package_install_rules)
  set(dest lib/korvani)
  set(built ${PROJECT_BINARY_DIR}/src/app)
  install(TARGETS Korvani StartupAgent RUNTIME DESTINATION ${dest} COMPONENT korvani)
  install(DIRECTORY ${built}/languages ${built}/Sound ${built}/database DESTINATION ${dest}
    COMPONENT korvani FILES_MATCHING PATTERN "*.qm" PATTERN "*.wav" PATTERN "korvani.db")
  # The defaults a user's folder is seeded from, and the mark that keeps this folder read-only.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/config.xml ${PROJECT_SOURCE_DIR}/packaging/korvani-installed
    DESTINATION ${dest} COMPONENT korvani)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvani.desktop DESTINATION share/applications
    COMPONENT korvani)
endfunction()
