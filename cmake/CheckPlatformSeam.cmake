# Fails the build when the platform's headers reach past their backend:
# SDL only in platform/sdl/ (and the test of the SDL backend), Windows
# headers only in platform/win32/ (and the Windows build's tests), emscripten
# only in platform/web/; and when code below the entry points includes a
# backend's files, or drawing code (gl/, director/, effects/) the window's
# headers instead of gl/screen.h.
# Run with -DSOURCE_DIR=<tree> -P CheckPlatformSeam.cmake.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
  ${SOURCE_DIR}/audio/*.cpp ${SOURCE_DIR}/audio/*.h
  ${SOURCE_DIR}/director/*.cpp ${SOURCE_DIR}/director/*.h
  ${SOURCE_DIR}/effects/*.cpp ${SOURCE_DIR}/effects/*.h
  ${SOURCE_DIR}/gl/*.cpp ${SOURCE_DIR}/gl/*.h
  ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h
  ${SOURCE_DIR}/timing/*.cpp ${SOURCE_DIR}/timing/*.h
  ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
  ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.c)

set(include "^[ \t]*#[ \t]*include[ \t]*[<\"]")
set(sdl_include "${include}(SDL2/)?SDL[^>\"]*[>\"]")
set(windows_include "${include}(windows|mmsystem|mmreg|msacm|wingdi|winuser)\\.h[>\"]")
set(emscripten_include "${include}emscripten[/.]")
set(backend_include "${include}platform/(sdl|win32|web)/")
set(window_include "${include}(app/|platform/window_backend\\.h)")

set(faults "")
foreach(file IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "${sdl_include}" AND NOT file MATCHES "^(platform/sdl/|tests/test_sdl_backend\\.cpp$)")
      string(APPEND faults "\n  ${file}: ${line}  (only platform/sdl/ includes SDL)")
    endif()
    if(line MATCHES "${windows_include}" AND NOT file MATCHES "^(platform/win32/|tests/windows/)")
      string(APPEND faults "\n  ${file}: ${line}  (only platform/win32/ includes Windows headers)")
    endif()
    if(line MATCHES "${emscripten_include}" AND NOT file MATCHES "^platform/web/")
      string(APPEND faults "\n  ${file}: ${line}  (only platform/web/ includes emscripten)")
    endif()
    # A backend is installed by the entry points (and the tests' set-up);
    # the code below them sees only the seams of platform/.
    if(line MATCHES "${backend_include}" AND file MATCHES "^(audio|director|effects|gl|timing|platform/[a-z_]+\\.)")
      string(APPEND faults "\n  ${file}: ${line}  (only the entry points include a backend)")
    endif()
    if(line MATCHES "${backend_include}" AND file MATCHES "^platform/(sdl|win32|web)/")
      string(REGEX MATCH "^platform/[a-z0-9]+/" own "${file}")
      if(NOT line MATCHES "${include}${own}")
        string(APPEND faults "\n  ${file}: ${line}  (a backend includes no other backend)")
      endif()
    endif()
    if(line MATCHES "${window_include}" AND file MATCHES "^(gl|director|effects)/")
      string(APPEND faults "\n  ${file}: ${line}  (drawing code reads gl/screen.h, not the window)")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The platform seam is broken:${faults}")
endif()
