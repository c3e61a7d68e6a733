# Fails the build when the platform's headers reach past their backend:
# SDL only in backends/sdl/ (and the test of the SDL backend), libpulse only
# in backends/sdl/ and the sync recorder, tools/sync/ (its headers are on the
# system's include path), Windows
# headers only in backends/win32/ (and the Windows build's tests), emscripten
# only in backends/web/; when the show's code below the entry points includes
# a backend's files, a backend another backend's, or the seams of platform/
# anything above them; and when drawing code (gl/, director/, effects/)
# includes the window's headers instead of gl/screen.h.
# Run with -DSOURCE_DIR=<tree> -P CheckPlatformSeam.cmake.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
  ${SOURCE_DIR}/audio/*.cpp ${SOURCE_DIR}/audio/*.h
  ${SOURCE_DIR}/backends/*.cpp ${SOURCE_DIR}/backends/*.h
  ${SOURCE_DIR}/director/*.cpp ${SOURCE_DIR}/director/*.h
  ${SOURCE_DIR}/effects/*.cpp ${SOURCE_DIR}/effects/*.h
  ${SOURCE_DIR}/gl/*.cpp ${SOURCE_DIR}/gl/*.h
  ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h
  ${SOURCE_DIR}/timing/*.cpp ${SOURCE_DIR}/timing/*.h
  ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
  ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.c)
# The browser tests' npm modules (tests/web/engines/node_modules) are not ours.
list(FILTER sources EXCLUDE REGEX "/node_modules/")

set(include "^[ \t]*#[ \t]*include[ \t]*[<\"]")
set(sdl_include "${include}(SDL2/)?SDL[^>\"]*[>\"]")
set(pulse_include "${include}pulse/")
set(windows_include "${include}(windows|mmsystem|mmreg|msacm|wingdi|winuser)\\.h[>\"]")
set(emscripten_include "${include}emscripten[/.]")
set(backend_include "${include}backends/")
set(project_include "${include}(app|audio|backends|bench|director|effects|gl|platform|tests|timing|tools)/")
set(seam_include "${include}platform/")
set(window_include "${include}(app/|platform/window_backend\\.h)")

set(faults "")
foreach(file IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "${sdl_include}" AND NOT file MATCHES "^(backends/sdl/|tests/test_sdl_backend\\.cpp$)")
      string(APPEND faults "\n  ${file}: ${line}  (only backends/sdl/ includes SDL)")
    endif()
    if(line MATCHES "${pulse_include}" AND NOT file MATCHES "^(backends/sdl/|tools/sync/)")
      string(APPEND faults "\n  ${file}: ${line}  (only backends/sdl/ and the sync recorder include libpulse)")
    endif()
    if(line MATCHES "${windows_include}" AND NOT file MATCHES "^(backends/win32/|tests/windows/)")
      string(APPEND faults "\n  ${file}: ${line}  (only backends/win32/ includes Windows headers)")
    endif()
    if(line MATCHES "${emscripten_include}" AND NOT file MATCHES "^backends/web/")
      string(APPEND faults "\n  ${file}: ${line}  (only backends/web/ includes emscripten)")
    endif()
    # A backend is installed by the entry points (and the tests' and tools'
    # set-up); the show's code sees only the seams of platform/.
    if(line MATCHES "${backend_include}" AND file MATCHES "^(app|audio|director|effects|gl|timing|platform)/"
       AND NOT file MATCHES "^app/main_")
      string(APPEND faults "\n  ${file}: ${line}  (only the entry points include a backend)")
    endif()
    if(line MATCHES "${backend_include}" AND file MATCHES "^backends/")
      string(REGEX MATCH "^backends/[a-z0-9]+/" own "${file}")
      if(NOT line MATCHES "${include}${own}")
        string(APPEND faults "\n  ${file}: ${line}  (a backend includes no other backend)")
      endif()
    endif()
    # The seams are the ground floor: they include only each other.
    if(file MATCHES "^platform/" AND line MATCHES "${project_include}" AND NOT line MATCHES "${seam_include}")
      string(APPEND faults "\n  ${file}: ${line}  (the seams of platform/ include only platform/)")
    endif()
    if(line MATCHES "${window_include}" AND file MATCHES "^(gl|director|effects)/")
      string(APPEND faults "\n  ${file}: ${line}  (drawing code reads gl/screen.h, not the window)")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The platform seam is broken:${faults}")
endif()
