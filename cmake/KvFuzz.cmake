# kv_add_fuzz_target(NAME SOURCES ... LIBS ... [SEED_MAKER target ARGS ...] [SEEDS file ...])
# A libFuzzer target, built only with KV3_FUZZ (clang), and a test that runs it once over each
# of its seeds: the files given, and those its seed maker writes into an empty folder (the
# maker's arguments, then that folder).
function(kv_add_fuzz_target name)
  if(NOT KV3_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SEED_MAKER" "SOURCES;LIBS;ARGS;SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(maker "")
  if(F_SEED_MAKER)
    set(maker $<TARGET_FILE:${F_SEED_MAKER}>)
  endif()
  add_test(NAME fuzz.${name}.seeds
    COMMAND sh -c [[
      target=$1 maker=$2; shift 2
      d=$(mktemp -d) || exit 1
      trap 'rm -rf "$d"' EXIT
      seeds=""
      while [ $# -gt 0 ] && [ "$1" != "--" ]; do seeds="$seeds $1"; shift; done
      [ $# -gt 0 ] && shift
      if [ -n "$maker" ]; then "$maker" "$@" "$d" || exit 1; seeds="$seeds $(echo "$d"/*)"; fi
      set -- $seeds
      [ -e "$1" ] || { echo "no seeds"; exit 1; }
      exec "$target" "$@"
    ]] sh $<TARGET_FILE:${name}> "${maker}" ${F_SEEDS} -- ${F_ARGS})
  set_tests_properties(fuzz.${name}.seeds PROPERTIES LABELS fuzz)
endfunction()
