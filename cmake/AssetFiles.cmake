# The show's asset files and the rule that names them: every shader text
# (.vert, .frag) of shaders/ and every picture (.png) of assets/ whose name
# begins with its numeric ID and a hyphen ("316-passthrough.vert",
# "376-font.png"). The folder gives the type: "SHADER" for shaders/, "GFX"
# for assets/. Other files, editor backups among them, are skipped.
#
# asset_files(OUT): sets OUT to a flat list of triples TYPE;ID;PATH, shaders
# first, each folder in the order its files are listed. A new or removed file
# re-runs the configuration.
function(asset_files out)
  set(triples)
  foreach(kind "shaders;SHADER;vert|frag" "assets;GFX;png")
    list(GET kind 0 folder)
    list(GET kind 1 type)
    list(GET kind 2 extensions)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*)
    foreach(f IN LISTS files)
      get_filename_component(name ${f} NAME)
      if(name MATCHES "^([0-9]+)-.*\\.(${extensions})$")
        list(APPEND triples ${type} ${CMAKE_MATCH_1} ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${triples} PARENT_SCOPE)
endfunction()
