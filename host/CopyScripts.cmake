# cmake -DSOURCE=… -DTARGET=… -P CopyScripts.cmake: makes TARGET a copy of
# the numbered scripts, so a script removed from the sources is gone too.
file(REMOVE_RECURSE "${TARGET}")
file(MAKE_DIRECTORY "${TARGET}")
if(EXISTS "${SOURCE}")
  file(COPY "${SOURCE}/" DESTINATION "${TARGET}")
endif()
