# The generated parser makes an empty tree at the start of every rule alternative even while
# a syntactic predicate only probes the input; those trees are never used and stay allocated
# until the parser is released. This makes them only outside backtracking, like every other
# tree the generated code builds. A generator whose output no longer has the line fails here.
file(READ ${GENERATED} _code)
set(_plain "root_0 = (pANTLR3_BASE_TREE)(ADAPTOR->nilNode(ADAPTOR));")
string(REPLACE "${_plain}" "if ( BACKTRACKING==0 ) ${_plain}" _guarded "${_code}")
string(FIND "${_code}" "${_plain}" _found)
if(_found EQUAL -1 OR _guarded STREQUAL _code)
    message(FATAL_ERROR "${GENERATED}: no rule tree to guard; the generator's output has changed")
endif()
file(WRITE ${GENERATED} "${_guarded}")
