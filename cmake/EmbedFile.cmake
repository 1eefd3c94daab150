# embed_file(<target> <input file> <symbol>) compiles the bytes of a file into
# <target> as `extern const unsigned char <symbol>[]` and
# `extern const unsigned long <symbol>_size`, so the program carries them
# without reading anything at run time.
function(embed_file target input symbol)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFileRun.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFileRun.cmake"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
