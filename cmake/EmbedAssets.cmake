# Embeds every shader text (.vert, .frag) of shaders/ and every picture (.png)
# of assets/ whose name begins with its numeric ID and a hyphen
# ("316-passthrough.vert", "376-font.png"). The folder gives the type:
# "SHADER" for shaders/, "GFX" for assets/. Other files, editor backups
# among them, are skipped.
#
# embed_assets(OUTPUT [BROWSER]): with BROWSER, the shader texts embedded are
# their browser variants (cmake/WebShaderText.cmake makes each at build
# time), and the embedding tool is built with the host's compiler, since the
# build's own compiler makes programs for the browser.

function(embed_assets output)
  cmake_parse_arguments(EMBED "BROWSER" "" "" ${ARGN})
  set(args)
  set(inputs)
  foreach(kind "shaders;SHADER;vert|frag" "assets;GFX;png")
    list(GET kind 0 folder)
    list(GET kind 1 type)
    list(GET kind 2 extensions)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*)
    foreach(f IN LISTS files)
      get_filename_component(name ${f} NAME)
      if(name MATCHES "^[0-9]+-.*\\.(${extensions})$")
        if(EMBED_BROWSER AND type STREQUAL "SHADER")
          set(variant ${CMAKE_BINARY_DIR}/browser-shaders/${name})
          add_custom_command(
            OUTPUT ${variant}
            COMMAND ${CMAKE_COMMAND} -DINPUT=${f} -DOUTPUT=${variant}
                    -P ${CMAKE_SOURCE_DIR}/cmake/WebShaderText.cmake
            DEPENDS ${f} ${CMAKE_SOURCE_DIR}/cmake/WebShaderText.cmake
            VERBATIM)
          set(f ${variant})
        endif()
        list(APPEND args ${type} ${f})
        list(APPEND inputs ${f})
      endif()
    endforeach()
  endforeach()
  if(EMBED_BROWSER)
    find_program(HOST_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(tool ${CMAKE_BINARY_DIR}/embed_assets_tool)
    add_custom_command(
      OUTPUT ${tool}
      COMMAND ${HOST_CXX} -std=c++20 -O1 -o ${tool} ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp
      DEPENDS ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp
      COMMENT "Building the asset embedding tool for this machine"
      VERBATIM)
  else()
    add_executable(embed_assets_tool ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
    set(tool embed_assets_tool)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${tool} ${output} ${args}
    DEPENDS ${tool} ${inputs}
    COMMENT "Embedding shader texts and pictures"
    VERBATIM)
endfunction()
