# Fails the build when a source file outside the SDL backend includes an SDL
# header, when one outside the Win32 backend (shell/win32_*) and its tests
# (tests/windows/) includes a Windows header, when one outside the browser
# backend (shell/web_*) includes an emscripten header, or when drawing code (gl/,
# director/, effects/) includes the window's or the backend's headers
# instead of shell/screen.h.
# Run with -DSOURCE_DIR=<tree> -DSDL_FILES=<comma-separated paths relative to it>.
string(REPLACE "," ";" sdl_files "${SDL_FILES}")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/shell/*.cpp ${SOURCE_DIR}/shell/*.h
  ${SOURCE_DIR}/gl/*.cpp ${SOURCE_DIR}/gl/*.h
  ${SOURCE_DIR}/director/*.cpp ${SOURCE_DIR}/director/*.h
  ${SOURCE_DIR}/effects/*.cpp ${SOURCE_DIR}/effects/*.h
  ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
  ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.c)

set(sdl_include "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL2/)?SDL[^>\"]*[>\"]")
set(window_include "^[ \t]*#[ \t]*include[ \t]*[<\"]shell/(window|window_backend|sdl_backend)\\.h[>\"]")
set(windows_include "^[ \t]*#[ \t]*include[ \t]*[<\"](windows|mmsystem|mmreg|msacm|wingdi|winuser)\\.h[>\"]")
set(emscripten_include "^[ \t]*#[ \t]*include[ \t]*[<\"]emscripten[/.]")
set(backend_include "^[ \t]*#[ \t]*include[ \t]*[<\"]shell/sdl_backend\\.h[>\"]")

set(faults "")
foreach(file IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  list(FIND sdl_files ${file} backend_index)
  foreach(line IN LISTS lines)
    if(backend_index EQUAL -1 AND (line MATCHES "${sdl_include}" OR line MATCHES "${backend_include}"))
      string(APPEND faults "\n  ${file}: ${line}  (only the SDL backend files include SDL)")
    endif()
    if(NOT file MATCHES "^(shell/win32_|tests/windows/)" AND line MATCHES "${windows_include}")
      string(APPEND faults "\n  ${file}: ${line}  (only the Win32 backend files include Windows headers)")
    endif()
    if(NOT file MATCHES "^shell/web_" AND line MATCHES "${emscripten_include}")
      string(APPEND faults "\n  ${file}: ${line}  (only the browser backend files include emscripten)")
    endif()
    if(file MATCHES "^(gl|director|effects)/" AND line MATCHES "${window_include}")
      string(APPEND faults "\n  ${file}: ${line}  (drawing code reads shell/screen.h, not the window)")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The platform seam is broken:${faults}")
endif()
