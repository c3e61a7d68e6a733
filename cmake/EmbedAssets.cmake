# Embeds every shader text (.vert, .frag) of shaders/ and every picture (.png)
# of assets/ whose name begins with its numeric ID and a hyphen
# ("316-passthrough.vert", "376-font.png"). The folder gives the type:
# "SHADER" for shaders/, "GFX" for assets/. Other files, editor backups
# among them, are skipped.

function(embed_assets output)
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
        list(APPEND args ${type} ${f})
        list(APPEND inputs ${f})
      endif()
    endforeach()
  endforeach()
  add_executable(embed_assets_tool ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND embed_assets_tool ${output} ${args}
    DEPENDS embed_assets_tool ${inputs}
    COMMENT "Embedding shader texts and pictures"
    VERBATIM)
endfunction()
