# Shared compile settings, applied per target (no global flags).

function(corvane_strict target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers
    $<$<COMPILE_LANGUAGE:CXX>:-ffp-contract=off>
    # Keep the caller's frame at calls in tail position, so readable stack traces list every
    # active function of the program.
    -fno-optimize-sibling-calls)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_KEYWORDS)
  corvane_sanitize(${target})
endfunction()

function(corvane_sanitize target)
  if(CORVANE_FUZZ)
    # Libraries under a fuzzer carry coverage instrumentation and the sanitizers; files are read
    # in steps of one page whatever their size, so that small inputs go through many steps.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_compile_definitions(${target} PRIVATE CORVANE_ASAN=1 CORVANE_SMALL_READ_STEPS=1)
  elseif(CORVANE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    target_compile_definitions(${target} PRIVATE CORVANE_ASAN=1)
  endif()
endfunction()

# corvane_library(name SOURCES ... [LINKS ...])
# A static library for one folder; the repository root is the include root.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PUBLIC_LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_LINKS})
  corvane_strict(${name})
  if(CORVANE_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()
