/*
 * Copies a token's span and type out of the ANTLR runtime into plain integers, so the result no
 * longer depends on the runtime's token or input, and sorts types into operators and literals by
 * number.
 */
#include "service/velteditor/veltlexertoken.h"

#pragma push_macro("emit")
#undef emit
#include <antlr3.h>
#pragma pop_macro("emit")

VeltLexerToken::VeltLexerToken(ANTLR3_COMMON_TOKEN_struct *token, ANTLR3_INPUT_STREAM_struct *input)
    : m_startLine(int(token->getLine(token)) - 1), m_endLine(int(input->getLine(input)) - 1),
      m_startColumn(int(token->getCharPositionInLine(token))),
      m_endColumn(int(input->getCharPositionInLine(input))), m_type(int(token->getType(token)))
{
}

VeltLexerToken::VeltLexerToken(int startLine, int endLine, int startColumn, int endColumn,
                               int type)
    : m_startLine(startLine), m_endLine(endLine), m_startColumn(startColumn),
      m_endColumn(endColumn), m_type(type)
{
}

VeltLexerToken::~VeltLexerToken() = default;

bool VeltLexerToken::isOperator() const
{
    // These are the generated lexer's type numbers written out; if the grammar's numbering
    // changes, both switches must follow.
    switch (m_type) {
    case 68: case 69: case 70: case 71: case 72: case 73: // VL_BIT_NICHT .. VL_BIT_XOR
    case 78:                                              // VL_DOPPELPUNKT
    case 86: case 87: case 88: case 89:                   // VL_GLEICH .. VL_GROESSER_GLEICH
    case 95: case 96: case 97:                            // VL_KLEINER .. VL_KLEINER_GROESSER
    case 99: case 100: case 101: case 102:                // VL_KOMMA, VL_KONKAT_*
    case 106: case 107: case 108: case 109: case 110:     // VL_LOG_*, VL_MINUS, VL_MINUS_GROESSER
    case 115: case 116:                                   // VL_PKT, VL_PLUS
    case 123: case 124:                                   // VL_PROZENT, VL_SCHRAEGER
    case 126: case 128: case 133:                         // VL_STERN, VL_UNGLEICH, VL_ZUWEISUNG
        return true;
    default:
        return false;
    }
}

bool VeltLexerToken::isLiteral() const
{
    // No number here also appears in isOperator(), so a token is never both; end of input is
    // neither.
    switch (m_type) {
    case 62:  // VL_ZWCC_DEC_LITERAL
    case 65:  // VL_ZWCC_STRING_LITERAL
    case 91:  // VL_HEX_INT_LITERAL
    case 93:  // VL_HEX_STRING_LITERAL
    case 111: // VL_NEG_DEC_STRING_LITERAL
    case 113: // VL_NEG_INT_STRING_LITERAL
    case 118: // VL_POS_DEC_STRING_LITERAL
    case 120: // VL_POS_INT_LITERAL
    case 121: // VL_POS_INT_STRING_LITERAL
    case 127: // VL_STRING_LITERAL
        return true;
    default:
        return false;
    }
}
