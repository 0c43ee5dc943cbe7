# The generated parser makes a vector factory (a pool of 256 vectors) for list labels and
# releases it unused when the grammar has none: that is made for nothing at every parse. Where
# the code never takes a vector from it, it is not made. A generator whose output no longer
# has the two lines fails here.
file(READ ${GENERATED} _code)
set(_made "ctx->vectors\t= antlr3VectorFactoryNew(0);")
set(_closed "ctx->vectors->close(ctx->vectors);")
string(FIND "${_code}" "${_made}" _madeAt)
string(FIND "${_code}" "${_closed}" _closedAt)
if(_madeAt EQUAL -1 OR _closedAt EQUAL -1)
    message(FATAL_ERROR "${GENERATED}: no vector factory found; the generator's output has changed")
endif()
string(REPLACE "${_made}" "" _others "${_code}")
string(REPLACE "${_closed}" "" _others "${_others}")
string(FIND "${_others}" "ctx->vectors" _used)
if(_used EQUAL -1)
    string(REPLACE "${_made}" "ctx->vectors\t= NULL;" _code "${_code}")
    string(REPLACE "${_closed}" "if (ctx->vectors != NULL) ${_closed}" _code "${_code}")
    file(WRITE ${GENERATED} "${_code}")
endif()
