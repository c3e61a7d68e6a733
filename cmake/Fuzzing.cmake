# The fuzz build (-DCINDERVEIL_FUZZ=ON, clang only): fuzz_music, a libFuzzer
# target over the music path, built with AddressSanitizer and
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
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)

add_executable(fuzz_music
  tests/fuzz/fuzz_music.cpp
  audio/mp3_decoder.cpp
  audio/mpg123_decoder.cpp
  audio/music_file.cpp
  audio/stream_mixer.cpp
  audio/heard_position.cpp
  audio/frame_ring.cpp
  audio/pcm_source.cpp
)
target_include_directories(fuzz_music PRIVATE ${CMAKE_SOURCE_DIR})
# _GLIBCXX_SANITIZE_VECTOR lets AddressSanitizer see a read past a vector's
# size that stays inside its capacity, such as one frame beyond a stream.
target_compile_definitions(fuzz_music PRIVATE _GLIBCXX_SANITIZE_VECTOR)
target_compile_options(fuzz_music PRIVATE
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(fuzz_music PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_music PRIVATE PkgConfig::MPG123)
