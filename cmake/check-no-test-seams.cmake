# Fails when the library LIB, which shipped programs link, defines a test seam
# (a symbol whose name holds "ForTesting").
#   cmake -DLIB=libplumlets_files.a -DNM=nm -P check-no-test-seams.cmake
execute_process(COMMAND ${NM} -C --defined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${LIB}")
endif()
string(REGEX MATCHALL "[^\r\n]*ForTesting[^\r\n]*" seams "${symbols}")
if(seams)
  list(JOIN seams "\n" seams)
  message(FATAL_ERROR "${LIB} holds test seams:\n${seams}")
endif()
