# The generated lexer makes its base lexer through veltLexerNewStream, which gives it pooled
# tokens from the start instead of the runtime's factory that the library would only replace.
# A generator whose output no longer has the call fails here.
file(READ ${GENERATED} _code)
set(_runtime "= antlr3LexerNewStream(ANTLR3_SIZE_HINT, instream, state);")
string(REPLACE "${_runtime}" "= veltLexerNewStream(ANTLR3_SIZE_HINT, instream, state);" _pooled "${_code}")
if(_pooled STREQUAL _code)
    message(FATAL_ERROR "${GENERATED}: no base lexer to make with pooled tokens; the generator's output has changed")
endif()
file(WRITE ${GENERATED} "${_pooled}")
