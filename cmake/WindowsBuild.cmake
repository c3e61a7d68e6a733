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
  ${CINDERVEIL_CORE_SOURCES}
  # The Win32 backend.
  shell/win32_mp3_decoder.cpp
  shell/win32_offscreen_context.cpp
  shell/win32_platform.cpp
  shell/win32_resources.cpp
  shell/win32_sound_device.cpp
  shell/win32_window.cpp
)
target_include_directories(cinderveil_core PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${STB_INCLUDE_DIR})
target_link_libraries(cinderveil_core PUBLIC opengl32 glu32 gdi32 user32 winmm msacm32)

# The two programs: Windows GUI programs (no console), differing only by
# the fixed-mode definition, each with the assets and the icon.
foreach(program cinderveil cinderveil-fixed)
  add_executable(${program} WIN32 shell/main.cpp)
  target_link_libraries(${program} PRIVATE cinderveil_core cinderveil_resources)
endforeach()
target_compile_definitions(cinderveil-fixed PRIVATE CINDERVEIL_FIXED_MODE=1)

# The show reads music.mp3 from its working directory: the build directory.
if(EXISTS ${CMAKE_SOURCE_DIR}/music/music.mp3)
  configure_file(${CMAKE_SOURCE_DIR}/music/music.mp3 ${CMAKE_BINARY_DIR}/music.mp3 COPYONLY)
endif()

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/windows)
endif()
