# The sanitized build (-DCINDERVEIL_SANITIZE=ON): AddressSanitizer with leak
# detection and UndefinedBehaviorSanitizer, halting on the first error. Run
# through tools/test_sanitized.sh, which sets the runtime options.
option(CINDERVEIL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CINDERVEIL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The music decoder's thread keeps the real standard error, so that a
  # report from it (UndefinedBehaviorSanitizer writes there) is seen.
  add_compile_definitions(CINDERVEIL_KEEP_STDERR)
endif()

# Gives a program the dlclose that keeps libraries loaded until the leak
# check (see tools/sanitizers/keep_libraries_loaded.c); nothing otherwise.
function(cinderveil_keep_libraries_loaded target)
  if(CINDERVEIL_SANITIZE)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/sanitizers/keep_libraries_loaded.c)
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endif()
endfunction()
