/*
 * Turns editor text into highlighting tokens by running the generated ANTLR lexer over a UTF-8
 * copy held in the wrapper. Opening sets up the input, the lexer and the error callback; each read
 * then pulls one token, copies its span and shifts it by the first line. Recognition errors arrive
 * through the callback during that pull, so they are stored before the read returns. A failed
 * setup leaves the lexer null, and reads yield nothing until a restart succeeds.
 */
#include "service/velteditor/veltlexerwrapper.h"

#include "service/velteditor/velterror.h"
#include "service/velteditor/veltlexertoken.h"

#pragma push_macro("emit")
#undef emit
#include "VeltLexer.h"
#include "veltlexertools.h"
#pragma pop_macro("emit")

#include <atomic>

namespace {
std::atomic<int> s_endOfInputType{-1};
}

int VeltLexerWrapper::endOfInputType()
{
    return s_endOfInputType.load(std::memory_order_relaxed);
}

VeltLexerWrapper::VeltLexerWrapper(const QString &text, const QString &name, int firstLine)
    : m_bytes(text.toUtf8()), m_name(name.toUtf8()), m_firstLine(firstLine)
{
    open();
}

void VeltLexerWrapper::open()
{
    // The runtime reads the bytes in place; an empty array still has its terminating zero.
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(
        reinterpret_cast<pANTLR3_UINT8>(m_bytes.data()), ANTLR3_ENC_UTF8,
        static_cast<ANTLR3_UINT32>(m_bytes.size()), reinterpret_cast<pANTLR3_UINT8>(m_name.data()));
    if (input == nullptr)
        return;
    m_lexer = createLexerWithVectors(input);
    if (m_lexer == nullptr) {
        // No lexer owns the input yet, so it is closed here; further down, freeing the lexer
        // releases both.
        input->close(input);
        return;
    }
    // The wrapper copies each token's span before it reads the next.
    if (veltLexOneTokenAtATime(m_lexer) != 0) {
        m_lexer->free(m_lexer);
        m_lexer = nullptr;
        return;
    }
    s_endOfInputType.store(int(ANTLR3_TOKEN_EOF), std::memory_order_relaxed);
    // The error callback finds this wrapper only through userData; without it, errors would be
    // dropped.
    m_lexer->userData = this;
    m_lexer->pLexer->rec->displayRecognitionError = &VeltLexerWrapper::reportError;
}

bool VeltLexerWrapper::restart(const QString &text, int firstLine)
{
    m_hasCurrent = false;
    m_lastError.reset();
    m_firstLine = firstLine;
    // This can release the buffer the input still points into, so the lexer must be restarted
    // before the next read.
    m_bytes = text.toUtf8();
    if (m_lexer == nullptr) {
        open();
        return m_lexer != nullptr;
    }
    veltRestartLexer(m_lexer, reinterpret_cast<pANTLR3_UINT8>(m_bytes.data()),
                     static_cast<ANTLR3_UINT32>(m_bytes.size()), reinterpret_cast<pANTLR3_UINT8>(m_name.data()));
    return true;
}

VeltLexerWrapper::~VeltLexerWrapper()
{
    if (m_lexer != nullptr)
        m_lexer->free(m_lexer);
}

void VeltLexerWrapper::reportError(ANTLR3_BASE_RECOGNIZER_struct *recognizer, unsigned char **)
{
    const auto *lexer = static_cast<pANTLR3_LEXER>(recognizer->super);
    const auto *context = lexer != nullptr ? static_cast<pVeltLexer>(lexer->ctx) : nullptr;
    auto *wrapper = context != nullptr ? static_cast<VeltLexerWrapper *>(context->userData) : nullptr;
    if (wrapper == nullptr)
        return;
    const pANTLR3_RECOGNIZER_SHARED_STATE state = recognizer->state;
    const pANTLR3_EXCEPTION exception = state->exception;
    QString text = QStringLiteral("unknown Error");
    int line = state->tokenStartLine;
    int column = state->tokenStartCharPositionInLine;
    int kind = 0;
    if (exception != nullptr) {
        text = QString::fromUtf8(static_cast<const char *>(exception->message));
        line = int(exception->line);
        column = int(exception->charPositionInLine);
        kind = int(exception->type);
    }
    const int offset = wrapper->m_firstLine - 1;
    wrapper->m_lastError = std::make_unique<VeltError>(
        state->tokenStartLine + offset, line + offset, state->tokenStartCharPositionInLine, column,
        kind, text, QString());
}

bool VeltLexerWrapper::read()
{
    // Cleared first, so a failed read does not leave the previous token as the current one.
    m_hasCurrent = false;
    if (m_lexer == nullptr)
        return false;
    pANTLR3_TOKEN_SOURCE source = TOKENSOURCE(m_lexer);
    pANTLR3_COMMON_TOKEN token = source->nextToken(source);
    if (token == nullptr)
        return false;
    m_current = VeltLexerToken(token, m_lexer->pLexer->input);
    if (m_firstLine != 0) {
        m_current = VeltLexerToken(m_current.startLine() + m_firstLine, m_current.endLine() + m_firstLine,
                                   m_current.startColumn(), m_current.endColumn(), m_current.type());
    }
    m_hasCurrent = true;
    return true;
}

VeltLexerToken *VeltLexerWrapper::nextToken()
{
    // Must come before read(), which can store a new error through the callback.
    m_lastError.reset();
    return read() ? &m_current : nullptr;
}

VeltLexerToken *VeltLexerWrapper::currentToken()
{
    if (!m_hasCurrent)
        return nextToken();
    return &m_current;
}

int VeltLexerWrapper::skipTo(int line)
{
    if (!read())
        return -1;
    while (unsigned(m_current.endLine()) < unsigned(line) && !isEndOfInput(&m_current)) {
        if (nextToken() == nullptr)
            return -1;
    }
    return 0;
}

bool VeltLexerWrapper::atNeutralState() const
{
    return m_lexer != nullptr && m_lexer->parenDepth == 0 && m_lexer->inDeclaration == 0;
}

bool VeltLexerWrapper::isEndOfInput(const VeltLexerToken *token) const
{
    return token != nullptr && token->type() == int(ANTLR3_TOKEN_EOF);
}
