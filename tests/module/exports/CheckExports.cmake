# Fails unless the plug-in's dynamic symbol table defines exactly the two
# exports.  Run with -DNM=<nm> -DPLUGIN=<QVFiacct.so>.
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${PLUGIN}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL "CreateInstance;ReleaseInstance")
  message(FATAL_ERROR "QVFiacct exports ${names}; expected CreateInstance;ReleaseInstance")
endif()
