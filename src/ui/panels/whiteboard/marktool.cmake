# The annotation tool bar and its line and colour choosers, built into kv_ui_panels.
set(KV_MARKTOOL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MarkToolTarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LineChooseUI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorChooseUI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MarkToolBar.cpp
  ${PROJECT_SOURCE_DIR}/resources/panels/marktool.qrc)
