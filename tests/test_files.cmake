# The test files that more than one test program is built from, each listed here once. Included by
# tests/CMakeLists.txt (the Linux programs, and the Wine runs of the Windows program) and by
# tests/windows/CMakeLists.txt (the Windows build, which builds that program).

# Behaviour tests through the exports, written once against PrinterLine and the test sockets: built into the
# Linux program ravo_api_tests and the Windows program ravo_windows_tests.
set(RAVO_BEHAVIOUR_TESTS
  close_during_transfer_test.cpp
  command_bytes_test.cpp
  many_threads_test.cpp
  net_command_bytes_test.cpp
  network_port_test.cpp
  one_shot_test.cpp
  parallel_port_test.cpp
  picture_test.cpp
  serial_port_test.cpp
  status_test.cpp
  trace_test.cpp
  unified_net_connect_test.cpp
  unified_table_test.cpp)
list(TRANSFORM RAVO_BEHAVIOUR_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/behaviour/)

# The USB search over made-up records. The library does not export it: Linux runs it among the internal
# tests, the Windows program carries its own copy of the search.
set(RAVO_USB_SEARCH_TESTS ${CMAKE_CURRENT_LIST_DIR}/behaviour/usb_search_test.cpp)

# Discovery and the settings broadcast, run inside network namespaces by tests/network/run_in_namespaces.sh.
set(RAVO_SEGMENT_TESTS ${CMAKE_CURRENT_LIST_DIR}/behaviour/network_segment_test.cpp)

# Tests from inside the library's code, built into the Linux internal tests and the Windows internal program.
set(RAVO_SHARED_INTERNAL_TESTS
  barcode_rules_test.cpp
  job_test.cpp
  open_timeouts_test.cpp
  picture_dither_test.cpp
  printer_transport_test.cpp
  socket_send_test.cpp
  status_decoding_test.cpp
  trace_test.cpp
  uri_test.cpp)
list(TRANSFORM RAVO_SHARED_INTERNAL_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/internal/)

# The text encoder and profiles, inside the static core; both builds hold it to the bytes iconv gives.
set(RAVO_TEXT_TESTS ${CMAKE_CURRENT_LIST_DIR}/text/text_encoder_test.cpp)

# What the Windows program alone tests.
set(RAVO_WINDOWS_ONLY_TESTS
  export_table_test.cpp
  usb_device_io_test.cpp
  usb_without_devices_test.cpp
  win32_ports_test.cpp)
list(TRANSFORM RAVO_WINDOWS_ONLY_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/windows/)

# Test support that builds on both systems.
set(RAVO_PORTABLE_TEST_SUPPORT caller_data.cpp hex.cpp network_printer.cpp picture_files.cpp picture_reference.cpp)
list(TRANSFORM RAVO_PORTABLE_TEST_SUPPORT PREPEND ${CMAKE_CURRENT_LIST_DIR}/support/)

# The GoogleTest suites that the given files define (TEST, TEST_F, TEST_P), in order of appearance. A file's
# change makes CMake read it again, so a new suite is run without being listed anywhere.
function(ravo_test_suites result)
  set(suites)
  foreach(file ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} lines REGEX "^TEST(_F|_P)?\\([A-Za-z0-9_]+,")
    foreach(line ${lines})
      string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${result} ${suites} PARENT_SCOPE)
endfunction()
