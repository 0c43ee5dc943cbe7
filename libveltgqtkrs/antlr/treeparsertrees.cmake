# The generated tree parser makes an empty tree for every ^(...) it matches, also while a
# syntactic predicate only probes the input; those trees are never used there and stay allocated
# until the node stream is released. This makes them only outside backtracking; inside, the tree
# is none (the variable has no initial value, and adding none to none does nothing). A generator
# whose output no longer has such a line fails here.
file(READ ${GENERATED} _code)
set(_nil "\\(pANTLR3_BASE_TREE\\)\\(ADAPTOR->nilNode\\(ADAPTOR\\)\\);")
string(REGEX REPLACE "(\n[ \t]*root_[1-9] = )${_nil}"
    "\\1BACKTRACKING == 0 ? (pANTLR3_BASE_TREE)(ADAPTOR->nilNode(ADAPTOR)) : NULL;" _guarded "${_code}")
if(_guarded STREQUAL _code)
    message(FATAL_ERROR "${GENERATED}: no tree of a matched node to guard; the generator's output has changed")
endif()
file(WRITE ${GENERATED} "${_guarded}")
