# Every syntactic predicate of a generated parser or tree parser tells the memo where it starts, so the
# memo can drop what lies before the start of the outermost one. A generator whose output no
# longer has the predicate's opening lines fails here.
file(READ ${GENERATED} _code)
set(_start "    BACKTRACKING++;\n    start\t= MARK();\n")
string(REPLACE "${_start}" "${_start}    veltMemoPredicateStarts(RECOGNIZER, start);\n" _noted "${_code}")
string(FIND "${_code}" "${_start}" _found)
if(_found EQUAL -1 OR _noted STREQUAL _code)
    message(FATAL_ERROR "${GENERATED}: no predicate start to note; the generator's output has changed")
endif()
file(WRITE ${GENERATED} "${_noted}")
