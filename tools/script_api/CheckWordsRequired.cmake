# The test script_api_words_required: the tool, given the words without the line of
# Vector's Length and with words for a method Vector lacks, fails and names both, with the
# file where words belong.
file(MAKE_DIRECTORY "${WORK}")
file(READ "${WORDS}" text)
# Vector's is the only method of that name.
string(REGEX MATCHALL "\nLength\\(\\) — [^\n]*\n" found "${text}")
list(LENGTH found count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the words have ${count} lines for Length(), not Vector's one")
endif()
string(REGEX REPLACE "\nLength\\(\\) — [^\n]*\n" "\n" text "${text}")
string(APPEND text "[class Vector]\nSpin(turns) — No such method.\n")
file(WRITE "${WORK}/words.txt" "${text}")
execute_process(COMMAND "${TOOL}" --words "${WORK}/words.txt" "${WORK}/script-api.md"
                RESULT_VARIABLE status ERROR_VARIABLE complaints)
if(NOT status EQUAL 3)
  message(FATAL_ERROR "the tool gave ${status}, not 3, for words that lack a binding: ${complaints}")
endif()
foreach(expected "[class Vector] Length() → number" "[class Vector] Spin with 1 argument(s)"
                 "tools/script_api/words.txt")
  string(FIND "${complaints}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the tool's complaint does not name \"${expected}\":\n${complaints}")
  endif()
endforeach()
