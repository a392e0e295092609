# Everything that lists the commands and exports is generated from the two tables at build time.
set(RAVO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(RAVO_TABLES ${PROJECT_SOURCE_DIR}/src/commands/commands.tbl ${PROJECT_SOURCE_DIR}/src/frame/exports.tbl)
file(GLOB RAVO_GENERATOR_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen/*.py)
set(RAVO_GENERATED_FILES
    ${RAVO_GENERATED_DIR}/include/RavoPrinterDll.h
    ${RAVO_GENERATED_DIR}/command_encoders.h
    ${RAVO_GENERATED_DIR}/families.cpp
    ${RAVO_GENERATED_DIR}/entry_points.cpp
    ${RAVO_GENERATED_DIR}/export_bodies.h
    ${RAVO_GENERATED_DIR}/result_codes.h
    ${RAVO_GENERATED_DIR}/result_codes.md
    ${RAVO_GENERATED_DIR}/exports_win64.S
    ${RAVO_GENERATED_DIR}/RavoPrinterDll.def
    ${RAVO_GENERATED_DIR}/RavoPrinterDll.mingw.def
    ${RAVO_GENERATED_DIR}/libRavoPrinterDll.map
    ${RAVO_GENERATED_DIR}/exports.tsv
    ${RAVO_GENERATED_DIR}/include/ravo/ravo_commands.h
    ${RAVO_GENERATED_DIR}/job_commands.cpp
    ${RAVO_GENERATED_DIR}/job_command_list.h
    ${RAVO_GENERATED_DIR}/python/ravo/_commands.py)
add_custom_command(
  OUTPUT ${RAVO_GENERATED_FILES}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/gen/generate.py
          --commands ${PROJECT_SOURCE_DIR}/src/commands/commands.tbl
          --exports ${PROJECT_SOURCE_DIR}/src/frame/exports.tbl
          --out ${RAVO_GENERATED_DIR}
  DEPENDS ${RAVO_TABLES} ${RAVO_GENERATOR_SOURCES}
  COMMENT "Generating the command families and the export table"
  VERBATIM)
add_custom_target(ravo_generated DEPENDS ${RAVO_GENERATED_FILES})

# The repository keeps a copy of the public headers for readers and for MSVC users (and of libravo's
# generated one and the Python package's command methods for their users); this refreshes them.
add_custom_target(public-header
  COMMAND ${CMAKE_COMMAND} -E copy ${RAVO_GENERATED_DIR}/include/RavoPrinterDll.h
          ${PROJECT_SOURCE_DIR}/include/RavoPrinterDll.h
  COMMAND ${CMAKE_COMMAND} -E copy ${RAVO_GENERATED_DIR}/include/ravo/ravo_commands.h
          ${PROJECT_SOURCE_DIR}/include/ravo/ravo_commands.h
  COMMAND ${CMAKE_COMMAND} -E copy ${RAVO_GENERATED_DIR}/python/ravo/_commands.py
          ${PROJECT_SOURCE_DIR}/python/ravo/_commands.py
  DEPENDS ${RAVO_GENERATED_DIR}/include/RavoPrinterDll.h ${RAVO_GENERATED_DIR}/include/ravo/ravo_commands.h
          ${RAVO_GENERATED_DIR}/python/ravo/_commands.py)

# The README's table of result codes, between its markers; a test fails when it is stale.
add_custom_target(readme-result-codes
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/gen/readme_section.py
          --table ${RAVO_GENERATED_DIR}/result_codes.md --readme ${PROJECT_SOURCE_DIR}/README.md
  DEPENDS ${RAVO_GENERATED_DIR}/result_codes.md)
