# The generated parser makes its tree adaptor through veltTreeAdaptorNew, which gives it pooled
# tokens and trees from the start instead of the runtime's pools that the library would only
# replace. A generator whose output no longer has the line fails here.
file(READ ${GENERATED} _code)
set(_runtime "ADAPTOR\t= ANTLR3_TREE_ADAPTORNew(")
string(REPLACE "${_runtime}" "ADAPTOR\t= veltTreeAdaptorNew(" _pooled "${_code}")
if(_pooled STREQUAL _code)
    message(FATAL_ERROR "${GENERATED}: no tree adaptor to make with pooled tokens and trees; the generator's output has changed")
endif()
file(WRITE ${GENERATED} "#include \"veltparseradaptor.h\"\n${_pooled}")
