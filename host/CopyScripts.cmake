# cmake -DSOURCE=… -DTARGET=… -P CopyScripts.cmake: copies the numbered
# scripts when the folder exists.
file(MAKE_DIRECTORY "${TARGET}")
if(EXISTS "${SOURCE}")
  file(COPY "${SOURCE}/" DESTINATION "${TARGET}")
endif()
