# Embeds the show's shader texts and pictures, the files that
# cmake/AssetFiles.cmake lists, each under its type.
#
# embed_assets(OUTPUT [BROWSER]): with BROWSER, the shader texts embedded are
# their browser variants (cmake/WebShaderText.cmake makes each at build
# time), and the embedding tool is built with the host's compiler, since the
# build's own compiler makes programs for the browser.

include(${CMAKE_CURRENT_LIST_DIR}/AssetFiles.cmake)

function(embed_assets output)
  cmake_parse_arguments(EMBED "BROWSER" "" "" ${ARGN})
  set(args)
  set(inputs)
  asset_files(assets)
  while(assets)
    list(POP_FRONT assets type id f)
    if(EMBED_BROWSER AND type STREQUAL "SHADER")
      get_filename_component(name ${f} NAME)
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
  endwhile()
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
