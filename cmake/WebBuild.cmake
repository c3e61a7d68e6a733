# The browser build, compiled with emscripten (tools/build_web.sh): the same
# show on the browser backend of shell/ (files web_*.cpp and the page in
# shell/web/), the desktop GL drawn through emscripten's GL emulation on
# WebGL 1, the music decoded and played by the browser. It writes a static
# folder, site/: index.html, page.js, cinderveil.js, cinderveil.wasm and
# music.mp3, to be served from any web server.

# stb_image is one header that knows no platform; Debian keeps it outside
# emscripten's root.
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)

include(cmake/EmbedAssets.cmake)
embed_assets(${CMAKE_BINARY_DIR}/embedded_assets.cpp BROWSER)

set(site ${CMAKE_BINARY_DIR}/site)
set(show_sources ${CINDERVEIL_SHOW_SOURCES})
list(REMOVE_ITEM show_sources gl/warm_up.cpp)
add_executable(cinderveil
  ${CMAKE_BINARY_DIR}/embedded_assets.cpp
  gl/asset_table.cpp
  ${show_sources}
  # Time from the frame number, for the page's capture-like runs.
  tools/capture/rational.cpp
  tools/capture/capture_clock.cpp
  # The browser backend.
  shell/web_main.cpp
  shell/web_music.cpp
  shell/web_platform.cpp
  shell/web_warm_up.cpp
  shell/web_window.cpp
)
target_include_directories(cinderveil PRIVATE ${CMAKE_SOURCE_DIR} ${STB_INCLUDE_DIR})
target_compile_options(cinderveil PRIVATE -Os -fexceptions)
# WebGL has no polygon mode: the star's outline is drawn as lines.
target_compile_definitions(cinderveil PRIVATE CINDERVEIL_NO_POLYGON_MODE=1)
target_link_options(cinderveil PRIVATE
  -Os
  -fexceptions                       # the one exception: OpenGL 2.0 missing
  -sLEGACY_GL_EMULATION=1            # desktop GL 1.x and 2.0 on WebGL
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sGL_UNSAFE_OPTS=0                 # client arrays are rewritten between draws
  --pre-js ${CMAKE_SOURCE_DIR}/shell/web/gl_dialect.js
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=callMain
)
set_target_properties(cinderveil PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site}
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/shell/web/gl_dialect.js)

# The page and the music beside the program.
foreach(file shell/web/index.html shell/web/page.js)
  get_filename_component(name ${file} NAME)
  add_custom_command(TARGET cinderveil POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/${file} ${site}/${name})
endforeach()
if(EXISTS ${CMAKE_SOURCE_DIR}/music/music.mp3)
  add_custom_command(TARGET cinderveil POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/music/music.mp3 ${site}/music.mp3)
endif()
