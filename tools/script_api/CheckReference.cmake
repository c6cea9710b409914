# The test script_api_reference: the reference written afresh from the bindings and the
# words into the build folder must be the committed docs/script-api.md, and every binding
# must have its words.
get_filename_component(fresh_dir "${FRESH}" DIRECTORY)
file(MAKE_DIRECTORY "${fresh_dir}")
execute_process(COMMAND "${TOOL}" --words "${WORDS}" "${FRESH}" RESULT_VARIABLE status ERROR_VARIABLE complaints)
if(status EQUAL 3)
  message(FATAL_ERROR "${complaints}")
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "oak_script_api could not write the reference (${status}): ${complaints}")
endif()
set(committed "")
if(EXISTS "${COMMITTED}")
  file(READ "${COMMITTED}" committed)
endif()
file(READ "${FRESH}" fresh)
if(NOT committed STREQUAL fresh)
  find_program(DIFF_PROGRAM diff)
  if(DIFF_PROGRAM AND EXISTS "${COMMITTED}")
    execute_process(COMMAND "${DIFF_PROGRAM}" -u "${COMMITTED}" "${FRESH}")
  endif()
  message(FATAL_ERROR "docs/script-api.md is out of date: run `cmake --build build --target script-api` "
                      "and commit it (the bindings give ${FRESH})")
endif()
