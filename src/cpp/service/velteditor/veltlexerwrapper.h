#pragma once

#include "service/velteditor/veltlexertoken.h"

#include <QByteArray>
#include <QString>

#include <memory>

class VeltError;
struct VeltLexer_Ctx_struct;

// The Velt lexer over an in-memory copy of an editor's text, for highlighting: it yields the
// tokens one by one as VeltLexerToken values (lines and columns from 0) and keeps the lexer's
// last recognition error as a VeltError. A pass never goes back; restart begins another one
// over a new text with the same lexer. GUI thread; it takes no lock (the highlighter guards
// its passes).
class VeltLexerWrapper
{
public:
    // The lexer's end-of-input token type, read from the lexer by every construction.
    static int endOfInputType();

    // text may begin at line firstLine of a longer source (a line start where the lexer stands
    // on nothing of an earlier line); tokens and errors then count the source's lines.
    VeltLexerWrapper(const QString &text, const QString &name, int firstLine = 0);
    virtual ~VeltLexerWrapper();
    VeltLexerWrapper(const VeltLexerWrapper &) = delete;
    VeltLexerWrapper &operator=(const VeltLexerWrapper &) = delete;

    // Starts over on another text as a wrapper made anew over it would, without making the
    // lexer and its input again; false when the lexer could not be set up (as for a wrapper
    // whose lexer yields nothing). The current token and the last error are dropped.
    bool restart(const QString &text, int firstLine = 0);

    // Drops the last error and the current token and reads the next one; null when the lexer
    // yields nothing. The token stays the wrapper's until the next read.
    VeltLexerToken *nextToken();
    // Reads until the current token's last line reaches line or the end of the text comes:
    // 0, or -1 when the lexer yields nothing. The first read keeps a stored error.
    int skipTo(int line);

    // The token last read; the first read happens here when nothing was read yet.
    VeltLexerToken *currentToken();
    // The recognition error raised while the current token was read, or null.
    VeltError *lastError() const { return m_lastError.get(); }
    // The lexer stands outside parentheses and declarations: what follows lexes as it would
    // from the start of a text.
    bool atNeutralState() const;
    bool isEndOfInput(const VeltLexerToken *token) const;

private:
    static void reportError(struct ANTLR3_BASE_RECOGNIZER_struct *recognizer,
                            unsigned char **tokenNames);
    // Reads one token into the current one; false when the lexer yields none.
    bool read();
    void open();

    QByteArray m_bytes;
    QByteArray m_name;
    int m_firstLine;
    VeltLexer_Ctx_struct *m_lexer = nullptr; // owns the input stream
    // Kept in place: a pass reads tens of thousands of tokens.
    VeltLexerToken m_current{0, 0, 0, 0, 0};
    bool m_hasCurrent = false;
    std::unique_ptr<VeltError> m_lastError;
};
