# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake):
# the same show on the Win32 backend of shell/ (files win32_*.cpp), with the
# assets as resources and the music decoded by the system's ACM codec.
# Everything is linked statically, so the programs need only system DLLs.

enable_language(RC)
add_link_options(-static -static-libgcc -static-libstdc++)
# The Windows headers' A functions and no min/max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

# stb_image is one header that knows no platform; Debian keeps it outside
# the MinGW root.
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)

include(cmake/WindowsResources.cmake)
windows_resources(cinderveil_resources ${CMAKE_BINARY_DIR}/cinderveil.rc)

add_library(cinderveil_core STATIC
  shell/demo_clock.cpp
  shell/frame_timer.cpp
  shell/heard_position.cpp
  shell/music.cpp
  shell/music_file.cpp
  shell/music_stream.cpp
  shell/mp3_frames.cpp
  shell/pcm_convert.cpp
  shell/statistics_overlay.cpp
  shell/stream_mixer.cpp
  gl/asset_store.cpp
  gl/gl_api.cpp
  gl/gpu_registry.cpp
  gl/pipeline.cpp
  gl/screen_helpers.cpp
  gl/texture_loader.cpp
  director/envelopes.cpp
  director/frame.cpp
  director/layers.cpp
  director/post_chain.cpp
  director/scenes.cpp
  effects/solid_mesh.cpp
  effects/star_mesh.cpp
  effects/texts.cpp
  effects/text_layers.cpp
  effects/raster_bars.cpp
  effects/console_frame.cpp
  # The Win32 backend.
  shell/win32_mp3_decoder.cpp
  shell/win32_platform.cpp
  shell/win32_resources.cpp
  shell/win32_sound_device.cpp
)
target_include_directories(cinderveil_core PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${STB_INCLUDE_DIR})
target_link_libraries(cinderveil_core PUBLIC opengl32 glu32 gdi32 user32 winmm msacm32)

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/windows)
endif()
