#pragma once

struct ANTLR3_COMMON_TOKEN_struct;
struct ANTLR3_INPUT_STREAM_struct;

// One token of the highlighting lexer with its span, lines and columns counted from 0.
class VeltLexerToken
{
public:
    // Read from the token the lexer has just returned and from its input stream, which then
    // stands right behind the token.
    VeltLexerToken(ANTLR3_COMMON_TOKEN_struct *token, ANTLR3_INPUT_STREAM_struct *input);
    VeltLexerToken(int startLine, int endLine, int startColumn, int endColumn, int type);
    VeltLexerToken(const VeltLexerToken &other) = default;
    VeltLexerToken &operator=(const VeltLexerToken &other) = default;
    virtual ~VeltLexerToken();

    int startLine() const { return m_startLine; }
    // The line the input stands on after the token: its last line.
    int endLine() const { return m_endLine; }
    int startColumn() const { return m_startColumn; }
    // Just behind the token's last character, counted on endLine.
    int endColumn() const { return m_endColumn; }
    // The token type; end of input has all bits set.
    int type() const { return m_type; }

    bool isOperator() const;
    // String and number literals; the plain hexadecimal and decimal numbers are not.
    bool isLiteral() const;

private:
    int m_startLine;
    int m_endLine;
    int m_startColumn;
    int m_endColumn;
    int m_type;
};
