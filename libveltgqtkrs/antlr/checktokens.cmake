# Compares the token numbers of a generated grammar with the hand-kept vocabulary (and the
# grammar's own additions in OWN, when given): every name of the vocabulary must come out with
# its number, and no other name may appear.
file(STRINGS ${VOCABULARY} _expected REGEX "^[A-Z_0-9]+=[0-9]+$")
if(OWN)
    file(STRINGS ${OWN} _own REGEX "^[A-Z_0-9]+=[0-9]+$")
    list(APPEND _expected ${_own})
endif()
file(STRINGS ${GENERATED} _generated REGEX "^[A-Z_0-9]+=[0-9]+$")
list(SORT _expected)
list(SORT _generated)
if(NOT _expected STREQUAL _generated)
    set(_missing ${_expected})
    list(REMOVE_ITEM _missing ${_generated})
    set(_extra ${_generated})
    list(REMOVE_ITEM _extra ${_expected})
    message(FATAL_ERROR "Token numbers of ${GENERATED} differ from ${VOCABULARY}:\n"
        "  expected but not generated: ${_missing}\n  generated but not expected: ${_extra}")
endif()
