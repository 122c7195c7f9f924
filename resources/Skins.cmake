# The skin images of the windows (resources/skins, drawn by resources/painter), as
# pairs of resource name and file for
#   tallowfen_embed_resources(TARGET t NAMES ${TALLOWFEN_SKIN_RESOURCES})
# A file under skins/windows replaces the one of the same name in a Windows build.
option(TALLOWFEN_BUILD_PAINTER "Build the painter that draws resources/skins (run by hand)" OFF)

set(TALLOWFEN_SKIN_DIR ${CMAKE_CURRENT_LIST_DIR}/skins)
set(TALLOWFEN_SKIN_NAMES
  # main window
  TopPanelBG LeftPanelBG RightPanelBG MinButtonPanelBG MaxButtonPanelBG CloseButtonPanelBG
  SearchButtonPanelBG LogoPanelBG 1psd_21
  1psd_03_03 1psd_03_05 1psd_03_07 1psd_03_09
  1psd_03_03_2 1psd_03_05_2 1psd_03_07_2 1psd_03_09_2
  1psd_16 1psd_17 1psd_18
  # result tiles
  1psd_01 1psd_02 1psd_03 1psd_41
  # login dialog
  LoginForm Login Register CloseButtonPanelBG2)

set(TALLOWFEN_SKIN_RESOURCES)
foreach(name IN LISTS TALLOWFEN_SKIN_NAMES)
  set(file ${TALLOWFEN_SKIN_DIR}/${name}.png)
  if(WIN32 AND EXISTS ${TALLOWFEN_SKIN_DIR}/windows/${name}.png)
    set(file ${TALLOWFEN_SKIN_DIR}/windows/${name}.png)
  endif()
  list(APPEND TALLOWFEN_SKIN_RESOURCES ${name} ${file})
endforeach()

if(TALLOWFEN_BUILD_PAINTER)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/painter ${CMAKE_BINARY_DIR}/resources/painter)
endif()
