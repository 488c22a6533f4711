# The program's pictures (drawn by make_pictures.py) and their loader, for the app library.
# app/CMakeLists.txt includes this after making the library and links them with
#   tagvane_resources(app ${APP_RESOURCES} <any further resources of app>)
# (a target's resources must all be named in that one call).
set(app_res ${CMAKE_CURRENT_LIST_DIR})
target_sources(app PRIVATE ${app_res}/AppImages.cpp)
set(APP_RESOURCES
  BITMAP SPLASH ${app_res}/SPLASH.png
  BITMAP PROGRESS ${app_res}/PROGRESS.png
  BITMAP ABOUT ${app_res}/ABOUT.png
  BITMAP IMG_TREE ${app_res}/IMG_TREE.png
  BITMAP IMG_72X72 ${app_res}/IMG_72X72.png
  BITMAP IMG_16X16 ${app_res}/IMG_16X16.png
  ICON MAINICON ${app_res}/MAINICON.png)
