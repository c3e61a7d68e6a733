# The fuzz build (-DCINDERVEIL_FUZZ=ON, clang only): fuzz_music and
# fuzz_music_stream, libFuzzer targets over the music path, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. It compiles only the few sources of that path,
# so it needs libmpg123 and nothing else: no SDL, no GL, no display. Nothing
# else of the project is built here; tools/fuzz.sh drives it.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR
    "CINDERVEIL_FUZZ needs clang with libFuzzer, not ${CMAKE_CXX_COMPILER_ID} "
    "(${CMAKE_CXX_COMPILER}). Configure a separate build directory with "
    "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++, or run tools/fuzz.sh.")
endif()
if(CINDERVEIL_SANITIZE)
  message(FATAL_ERROR "CINDERVEIL_FUZZ brings its own sanitizers; leave CINDERVEIL_SANITIZE off")
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)

set(fuzzed_music_sources
  audio/mp3_decoder.cpp
  audio/mpg123_decoder.cpp
  audio/music_file.cpp
  audio/stream_mixer.cpp
  audio/heard_position.cpp
  audio/frame_ring.cpp
  audio/pcm_source.cpp
)
# fuzz_music decodes whole inputs from memory; fuzz_music_stream writes each
# to a file and plays it as a stream on the decoder's thread.
foreach(target fuzz_music fuzz_music_stream)
  add_executable(${target} tests/fuzz/${target}.cpp ${fuzzed_music_sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  # _GLIBCXX_SANITIZE_VECTOR lets AddressSanitizer see a read past a vector's
  # size that stays inside its capacity, such as one frame beyond a stream.
  # CINDERVEIL_KEEP_STDERR leaves the decoder thread's standard error alone,
  # so that a sanitizer's or libFuzzer's report from that thread is seen.
  target_compile_definitions(${target} PRIVATE _GLIBCXX_SANITIZE_VECTOR CINDERVEIL_KEEP_STDERR)
  target_compile_options(${target} PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE PkgConfig::MPG123 Threads::Threads)
endforeach()
