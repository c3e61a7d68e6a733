# Embeds every shader text (.vert, .frag) of shaders/ and every picture (.png)
# of assets/ whose name begins with its numeric ID and a hyphen
# ("316-passthrough.vert", "376-font.png"). The folder gives the type:
# "SHADER" for shaders/, "GFX" for assets/. Other files, editor backups
# among them, are skipped.

function(embed_assets output)
  file(GLOB shader_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shaders/*)
  file(GLOB picture_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  set(args)
  set(inputs)
  foreach(f IN LISTS shader_files)
    get_filename_component(name ${f} NAME)
    if(name MATCHES "^[0-9]+-.*\\.(vert|frag)$")
      list(APPEND args SHADER ${f})
      list(APPEND inputs ${f})
    endif()
  endforeach()
  foreach(f IN LISTS picture_files)
    get_filename_component(name ${f} NAME)
    if(name MATCHES "^[0-9]+-.*\\.png$")
      list(APPEND args GFX ${f})
      list(APPEND inputs ${f})
    endif()
  endforeach()
  add_executable(embed_assets_tool ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND embed_assets_tool ${output} ${args}
    DEPENDS embed_assets_tool ${inputs}
    COMMENT "Embedding shader texts and pictures"
    VERBATIM)
endfunction()
