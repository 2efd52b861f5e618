# Our own code builds -Wall -Wextra clean; generated and vendored code goes through
# kv_quiet_sources() so its warnings never hide ours.
add_library(kv_warnings INTERFACE)
target_compile_options(kv_warnings INTERFACE -Wall -Wextra)

function(kv_quiet_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()
