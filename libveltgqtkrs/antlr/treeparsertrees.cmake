# The generated tree parser starts every ^(...) it matches with an empty tree, which the matched
# root then replaces: the empty tree is left over, one per subtree, and while a syntactic
# predicate only probes the input it is made for nothing. Starting from none gives the same tree
# (the root becomes the tree; adding none to none does nothing) without the left-over node. A
# generator whose output no longer has such a line fails here.
file(READ ${GENERATED} _code)
set(_nil "\\(pANTLR3_BASE_TREE\\)\\(ADAPTOR->nilNode\\(ADAPTOR\\)\\);")
string(REGEX REPLACE "(\n[ \t]*root_[1-9] = )${_nil}" "\\1NULL;" _guarded "${_code}")
if(_guarded STREQUAL _code)
    message(FATAL_ERROR "${GENERATED}: no tree of a matched node to start from none; the generator's output has changed")
endif()
file(WRITE ${GENERATED} "${_guarded}")
