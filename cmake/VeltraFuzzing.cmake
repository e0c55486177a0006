# veltra_fuzz_instrument(<targets...>)
#
# Builds the libraries under test with libFuzzer's coverage instrumentation, so the search is
# guided through the parser's and the loaders' own branches and not only through the harness.
# Everything that links them gets the instrumentation's runtime without libFuzzer's main; the
# fuzz targets themselves link the full libFuzzer.
function(veltra_fuzz_instrument)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${target} INTERFACE -fsanitize=fuzzer-no-link)
  endforeach()
endfunction()
