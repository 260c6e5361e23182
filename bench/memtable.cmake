# Memory-table benchmarks (included from bench/CMakeLists.txt).
if(TARGET qvmemtable)
  add_executable(bench_memtable ${CMAKE_CURRENT_LIST_DIR}/bench_memtable.cpp)
  target_link_libraries(bench_memtable PRIVATE qvmemtable benchmark::benchmark)
endif()
