/*
 * Compiles one Velt text with the ANTLR-based C compiler and turns what its lexer, parser and
 * tables found into the Qt values of a ParseResult. startParse takes the write lock, parse builds
 * the tables for one run and compiles, and extract copies out of them before they are released.
 * Messages that arrive through the C callbacks are held back and go out as signals once the lock
 * is free. The collect steps share the result, the line comments and the brace blocks, so extract
 * has to call them in its order.
 */
#include "service/velteditor/parserwrapper.h"

#include "service/translateservice.h"
#include "service/velteditor/sourcesymboltable.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/veltmethodproxy.h"
#include "service/velteditor/veltstrukturproxy.h"
#include "utilitys/krsglobals.h"

#pragma push_macro("emit")
#undef emit
#include "VeltCompiler.h"
#include "VeltLexer.h"
#include "veltnodes.h"
#include "VeltParser.h"
#include "hashtableiterator.h"
#include "klasse.h"
#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"
#include "veltgkonstantenverwaltung.h"
#include "veltgtypenverwaltung.h"
#include "veltlexertools.h"
#include "veltparserpools.h"
#include "veltparsertools.h"
#pragma pop_macro("emit")

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <utility>

namespace {

// Reported together with a number as the place of a failed allocation.
constexpr char ParserWrapperSource[] = "service\\velteditor\\parserwrapper";
// Each of these numbers does two jobs: it selects the text in the message table and it is what
// parse returns, so the error text and the code sent with finished belong together.
constexpr int WrapperMessageRead = 46;
constexpr int WrapperUnknownQuery = 117;
constexpr int WrapperFileTooLong = 171;

// initialise stores the wrapper in owner. The cast is unchecked, so nothing but a ParserWrapper
// may be put there; a null sink or owner makes the callbacks drop the report.
ParserWrapper *wrapperOf(CompilerMessages *sink)
{
    return sink != nullptr ? static_cast<ParserWrapper *>(sink->owner) : nullptr;
}

// Does not filter by itself: deliverCompilerMessage decides whether the message belongs to the
// parsed text. The compiler gets 0 back whether the message was kept or dropped.
int wrapperMessageSink(CompilerMessages *sink, const char *text, const char *fileName,
                       char kindLetter, int line, int column, char typeLetter)
{
    if (ParserWrapper *wrapper = wrapperOf(sink))
        wrapper->deliverCompilerMessage(text, fileName, kindLetter, line, column, typeLetter);
    return 0;
}

int wrapperRecognitionSink(CompilerMessages *sink, const char *fileName, const void *bufferStart,
                           long offset, pANTLR3_COMMON_TOKEN token, pANTLR3_BASE_TREE node,
                           pANTLR3_EXCEPTION exception)
{
    ParserWrapper *wrapper = wrapperOf(sink);
    // A stopped parse's reports are dropped: its subtrees are not written out for nothing.
    if (wrapper == nullptr || wrapper->stopRequested())
        return 0;
    // Stays empty when the report comes without a node or the node cannot be printed.
    QByteArray tree;
    if (node != nullptr) {
        // The report keeps the tree's start only.
        pANTLR3_STRING text = veltNodeTreeStringUpTo(node, AntlrError::TreeStringSize);
        if (text != nullptr && text->chars != nullptr)
            tree = QByteArray(reinterpret_cast<const char *>(text->chars));
    }
    // A missing token or exception is passed on as 0. The buffer pointer serves only as a yes or
    // no: the source text for the report comes from the wrapper's own copy, m_text.
    wrapper->deliverRecognitionError(
        fileName, offset, token != nullptr ? int(token->getType(token)) : 0, tree,
        exception != nullptr ? int(exception->charPositionInLine) : 0,
        exception != nullptr ? int(exception->type) : 0, bufferStart != nullptr);
    return 0;
}

// Gives the compiler a number for a text, which it can keep in place of the text. The number is
// the text's index in m_fieldTexts, the list the structure proxies are later created with. A null
// text or wrapper yields index 0 and counts as success.
int wrapperRegisterText(void *data, int32_t *index, const char *text, const char *)
{
    *index = 0;
    if (data == nullptr || text == nullptr)
        return 0;
    // The wrapper's method works on an int and the compiler on an int32_t, so the index goes
    // through a local variable.
    int slot = 0;
    const int result = static_cast<ParserWrapper *>(data)->registerFieldText(&slot, text);
    *index = slot;
    return result;
}

// A type name the source does not declare names a record designator: one record per name,
// whose first 24 bytes hold the name. The record is its own key, so a longer name is looked up
// as cut: its second use finds the first's record instead of failing as a duplicate.
int wrapperUnknownType(TypeTable *table, void **result, const char *name, pANTLR3_BASE_TREE,
                       int32_t *length)
{
    *length = 0;
    // One byte longer than the name and zeroed, because strncpy writes no terminator for a name of
    // 24 bytes or more.
    char key[VELT_TYPE_NAME_SIZE + 1] = {};
    std::strncpy(key, name, VELT_TYPE_NAME_SIZE);
    void *entry = table->recordDesignators->get(table->recordDesignators, key);
    if (entry == nullptr) {
        // Zeroed past the name: a name of all 24 bytes still ends there.
        entry = std::calloc(1, 36);
        if (entry == nullptr)
            return table->messages->allocFailed(table->messages, ParserWrapperSource, 187);
        std::memcpy(entry, key, VELT_TYPE_NAME_SIZE);
        // With std::free handed over, the table frees the record once it has taken it. When put
        // fails the record is still this function's and is freed below.
        const int put = table->recordDesignators->put(table->recordDesignators, entry, entry, std::free);
        if (put != ANTLR3_SUCCESS) {
            std::free(entry);
            return table->messages->fromRuntimeCode(table->messages, put, ParserWrapperSource, 192);
        }
    }
    *result = entry;
    return 0;
}

// Every member counts as one element: the editors need names, not storage.
int wrapperDimensions(void *, int32_t *dimensions, int32_t *kind, int32_t *second,
                      int32_t elementLength, int32_t step, pANTLR3_BASE_TREE, pANTLR3_BASE_TREE,
                      int32_t)
{
    *kind = 0;
    if (second != nullptr)
        *second = 0;
    // The array must hold ten numbers: three counts of 1, a 0, then three pairs of element length
    // and step. With length 8 and step 2 it reads 1, 1, 1, 0, 8, 2, 8, 2, 8, 2.
    dimensions[0] = dimensions[1] = dimensions[2] = 1;
    dimensions[3] = 0;
    for (int i = 0; i < 3; ++i) {
        dimensions[4 + 2 * i] = elementLength;
        dimensions[5 + 2 * i] = step;
    }
    return 0;
}

// Bridges from the C callback to resolveInclude. Without a handle it returns 1, the code
// resolveInclude also gives for a file it cannot open.
int parserIncludeCallback(char *path, const char *name, void *handle)
{
    if (handle == nullptr)
        return 1;
    return static_cast<ParserWrapper *>(handle)->resolveInclude(path, name);
}

// The compiler's messages join texts of the table (UTF-8) with names from the source (server
// code page): valid UTF-8 is read as such, anything else in the server code page.
QString messageText(const char *text)
{
    if (text == nullptr)
        return QString();
    // The choice is made for the message as a whole. A single byte that is no UTF-8, such as a
    // lone 0xFC between ASCII letters, sends the entire text through the server code page.
    const QByteArray bytes(text);
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(),
                                                                      bytes.size(), &state);
    return state.invalidChars == 0 ? utf8 : krsGlobals::fromServerByteArray(bytes);
}

// The text of a node, decoded from the server code page; a null node or one without text gives a
// null string, so callers need not check first.
QString nodeText(pANTLR3_BASE_TREE node)
{
    if (node == nullptr)
        return QString();
    const char *text = nullptr;
    size_t length = 0;
    // Read in place where it can be: the runtime makes a new string per call, kept to the end.
    if (veltNodeTextView(node, &text, &length))
        return krsGlobals::fromServerBytes(text, int(length));
    text = veltNodeText(node);
    return text != nullptr ? krsGlobals::fromServerBytes(text, int(std::strlen(text))) : QString();
}

// The -1 for a missing node is also the key of the global symbol table, which no real line can
// take since lines count from 1.
int nodeLine(pANTLR3_BASE_TREE node)
{
    return node != nullptr ? int(veltNodeLine(node)) : -1;
}

// One block for all: a QList allocates each entry of a C struct on its own, some hundred
// thousand per large source, and every such malloc and free of a parse slows the next ones.
QVector<SourcePosition> sidePositions(pANTLR3_VECTOR list)
{
    // The entries are copied by value, so the result does not depend on the lexer's vector. A
    // missing list gives an empty result, and null entries are left out.
    QVector<SourcePosition> positions;
    if (list == nullptr)
        return positions;
    positions.reserve(int(list->count));
    for (ANTLR3_UINT32 i = 0; i < list->count; ++i) {
        const auto *position = static_cast<const SourcePosition *>(list->get(list, i));
        if (position != nullptr)
            positions.append(*position);
    }
    return positions;
}

// Strictly before: equal positions are not before each other, which the sorts and binary searches
// using this comparison require.
bool sourceBefore(const SourcePosition &a, const SourcePosition &b)
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

SharedAbfragenPosition position(const SourcePosition &p, int closing)
{
    return SharedAbfragenPosition::create(p.line, p.column, closing);
}

// Compares the positions, not the pointers to them. Binary searches and the single pass over the
// semicolons in collectStatementBlocks rely on this order.
void sortPositions(QList<SharedAbfragenPosition> &positions)
{
    std::stable_sort(positions.begin(), positions.end(),
                     [](const SharedAbfragenPosition &a, const SharedAbfragenPosition &b) {
                         return *a < *b;
                     });
}

// The type of a declaration: a printed field description, or the name of a structure or
// record designator (typed true).
QString declarationType(pANTLR3_BASE_TREE typeNode, bool *typed)
{
    *typed = false;
    if (typeNode == nullptr)
        return QString();
    const ANTLR3_UINT32 type = veltNodeType(typeNode);
    // A field description is printed back as source text into a buffer of fixed size and leaves
    // typed false, so it does not enter the variable types.
    if (type == VLV_FELDBES) {
        char text[VELT_OUT_SIZE] = "";
        listToText(text, sizeof text, typeNode);
        return krsGlobals::fromServerBytes(text, int(std::strlen(text)));
    }
    // A name can reach the tree as any of these three token types, depending on its letters and
    // digits. Other node types fall through to an empty type name.
    if (type == VL_BUCHSTABEN_ZAHLEN_FOLGE || type == VL_EINZELBUCHSTABE
        || type == VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE) {
        *typed = true;
        return nodeText(typeNode);
    }
    return QString();
}

// The global section may come without a name or under the name "global"; both count as the same
// class.
bool isGlobalClassName(const QString &name)
{
    return name.isEmpty() || name == QLatin1String("global");
}

// An include goes by its name as the source wrote it, the file it was read from aside.
QString sourceName(const SourceFileRecord *record)
{
    if (record == nullptr)
        return QString();
    // The fields have a fixed size, so they are read with that limit and not as open-ended
    // strings.
    if (record->includeName[0] != '\0')
        return krsGlobals::readTextField(record->includeName, VELT_NAME_SIZE);
    return krsGlobals::readTextField(record->name, VELT_NAME_SIZE);
}

// Ends the program, since going on without an iterator would dereference null. It does not return,
// so callers may use the iterator right after their null check.
[[noreturn]] void iteratorOutOfMemory(int line)
{
    std::fprintf(stderr, "Out of memory at %s: %d\n", ParserWrapperSource, line);
    std::abort();
}

} // namespace

ParserWrapper::ParserWrapper(const QString &directory, QObject *parent)
    : QObject(parent),
      m_messageTexts(new TranslateService(QStringLiteral("veltc.pts"),
                                          directory + QStringLiteral("/veltc.pts"), this)),
      m_directory(directory), m_messages(std::make_unique<MessageContext>())
{
    // A child, so it moves with the wrapper into the thread whose parses it follows.
    m_releaseParseMemory = new QTimer(this);
    // Starting a running timer begins its interval anew, so with parses in quick succession the
    // memory is given back once, after the last of them, and the parses between can reuse the kept
    // blocks.
    m_releaseParseMemory->setSingleShot(true);
    m_releaseParseMemory->setInterval(KeepParseMemoryMs);
    connect(m_releaseParseMemory, &QTimer::timeout, this, [] {
        veltReleaseKeptPoolBlocks();
        // What the parse freed on the heap, tens of megabytes for a deep nesting, the allocator
        // would keep for this thread.
        malloc_trim(0);
    });
    // The C functions expect a context of zero bytes before initMessages fills it, so
    // MessageContext has to remain a plain C struct.
    std::memset(m_messages.get(), 0, sizeof(MessageContext));
    m_messageTexts->setMessageTableEnabled(true);
    m_messageTexts->setNewLanguage(1, QStringLiteral("Deutsch"));
}

ParserWrapper::~ParserWrapper()
{
    // Null when no parse ever got as far as initialise, or when creating the sink failed. The sink
    // holds a bare pointer to this wrapper and must not outlive it.
    if (m_compilerMessages != nullptr)
        m_compilerMessages->release(m_compilerMessages);
    // The wrapper goes in the thread it parsed in (or with the thread): nothing parses there
    // for it any more.
    veltReleaseKeptPoolBlocks();
}

// The length is bounded by the buffer, so a field filled to its last byte is still read within its
// limits.
QString ParserWrapper::errorText() const
{
    return krsGlobals::fromServerBytes(m_errorText, int(qstrnlen(m_errorText, sizeof m_errorText)));
}

// Longer texts are cut to one byte less than the buffer. The last byte is set to zero explicitly,
// whatever the write left there.
void ParserWrapper::setErrorText(const QString &text)
{
    krsGlobals::writeTextField(text, m_errorText, int(sizeof m_errorText) - 1);
    m_errorText[sizeof m_errorText - 1] = '\0';
}

// Loads the message texts and creates the message sink, both kept for all later parses. Returns 0
// or the code of the step that failed; m_initialised is set only at the very end, so the next
// parse tries again after a failure.
int ParserWrapper::initialise()
{
    if (m_compilerMessages != nullptr) {
        m_compilerMessages->release(m_compilerMessages);
        m_compilerMessages = nullptr;
    }
    // The C side gets the translate service as an opaque pointer and fetches the texts through
    // copyMessageTable.
    const int texts = initMessages(m_messages.get(), 1, m_errorText, m_messageTexts,
                                   &TranslateService::copyMessageTable);
    if (texts != 0)
        return texts;
    const int created = createCompilerMessages(&m_compilerMessages, m_messages.get(),
                                               wrapperMessageSink, wrapperRecognitionSink);
    if (created != 0) {
        // Cleared so that neither a second attempt nor the destructor releases a sink that was not
        // created.
        m_compilerMessages = nullptr;
        return created;
    }
    // Has to be in place before the first compile: wrapperOf finds the wrapper through it, and
    // without it reports are lost.
    m_compilerMessages->owner = this;
    m_initialised = true;
    return 0;
}

// The compile reads the flag as a C11 atomic_int.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the stop request must be a plain lock-free int");

// Brings the text into the server code page, in which the compiler reads sources and reports
// names. The bytes made here are also what extract decodes again for its lines.
void ParserWrapper::parseSource(SyntaxBaum *tree, const QString &text, int queryType, const QString &fileName)
{
    startParse(tree, krsGlobals::toServerBytes(text), queryType, fileName);
}

// Runs one parse from lock to signals. The tree is used only while parse runs, and finished is
// emitted for every outcome, a stopped or refused parse included, so a waiting caller gets an
// answer each time.
void ParserWrapper::startParse(SyntaxBaum *tree, const QByteArray &text, int queryType,
                               const QString &fileName)
{
    int result = 0;
    {
        // Held for the whole parse, because m_result and the other members are rebuilt step by
        // step and a reader would see half of them.
        QWriteLocker locker(&m_lock);
        m_queryType = queryType;
        // Kept as bytes, since the compiler reports file names in this form and the deliver
        // methods compare with them.
        m_fileNameBytes = krsGlobals::toServerBytes(fileName);
        m_syntaxTree = tree;
        result = parse(text);
        // The pointer is borrowed for this parse. Clearing it keeps a later call from reaching a
        // tree that may be gone by then.
        m_syntaxTree = nullptr;
        m_text.clear();
    }
    if (result == ParseStopped) {
        // A stopped parse is one gone wrong: its blocks are no store for the next parse, and what
        // it freed, often hundreds of megabytes, the allocator would keep for this thread.
        m_releaseParseMemory->stop();
        veltReleaseKeptPoolBlocks();
        malloc_trim(0);
    } else {
        m_releaseParseMemory->start();
    }
    // Emptied even when the parse was stopped, so its messages cannot turn up among those of the
    // next one.
    const QVector<VeltError> errors = std::exchange(m_heldErrors, {});
    const QVector<AntlrError> antlrErrors = std::exchange(m_heldAntlrErrors, {});
    // The signals go out after the locker's scope has ended: a directly connected slot that reads
    // the result under the same lock would otherwise wait for itself.
    if (result != ParseStopped) {
        if (!errors.isEmpty())
            emit sendParserErrors(errors);
        if (!antlrErrors.isEmpty())
            emit sendAntlrErrors(antlrErrors);
    }
    // Comes after the errors, so a directly connected receiver already has them when it learns
    // that the parse is over.
    emit finished(result);
}

// Compiles the text and fills m_result. Returns 0, the compiler's or a setup step's code, one of
// the wrapper's own message numbers, or ParseStopped. Runs under the write lock taken by
// startParse, which has set the query type, file name and tree.
int ParserWrapper::parse(const QByteArray &text)
{
    // 1. What the last parse left; the variable types stay (see ParseResult).
    const QMap<QString, QString> variableTypes = m_result.variableTypes;
    // A fresh object, so a parse that is refused or stopped leaves empty lists and not the blocks
    // of an earlier text.
    m_result = ParseResult();
    m_result.variableTypes = variableTypes;
    m_includes.clear();
    m_classTables.clear();
    m_semicolonPositions.clear();
    m_declarationPositions.clear();
    m_errorText[0] = '\0';

    // Done on the first parse and not in the constructor, so that a failure can be returned as the
    // parse's result.
    if (!m_initialised) {
        const int initialised = initialise();
        if (initialised != 0)
            return initialised;
    }

    int kind = 0;
    // The editor's query types fall into three kinds of source for the compiler; a number outside
    // the list is refused before anything is allocated.
    switch (m_queryType) {
    case 1:
        kind = VELT_KIND_QUERY;
        break;
    case 2: case 3: case 4: case 5: case 6: case 7: case 10:
        kind = VELT_KIND_SOURCE;
        break;
    case 50: case 51:
        kind = VELT_KIND_INCLUDE;
        // An empty include counts as a file that could not be read. Queries and sources may be
        // empty and are parsed as such.
        if (text.isEmpty()) {
            setErrorText(m_messageTexts->trl(WrapperMessageRead) + QStringLiteral(": ")
                         + krsGlobals::fromServerByteArray(m_fileNameBytes));
            return WrapperMessageRead;
        }
        break;
    default:
        setErrorText(m_messageTexts->trl(WrapperUnknownQuery) + QLatin1Char(' ')
                     + QString::number(m_queryType));
        return WrapperUnknownQuery;
    }

    // The recognizers keep every token and node of a text at once, some kilobytes a line: a
    // longer text is refused before it takes gigabytes.
    const int lines = text.count('\n') + 1;
    if (lines > ParserWrapper::MaxLines) {
        setErrorText(m_messageTexts->trl(WrapperFileTooLong) + QLatin1Char(' ')
                     + QStringLiteral("%1/%2/%3").arg(lines).arg(ParserWrapper::MaxLines).arg(
                         krsGlobals::fromServerByteArray(m_fileNameBytes)));
        return WrapperFileTooLong;
    }

    // The file table gets the address of this local variable, which is one reason why it is
    // released before parse returns.
    int32_t abortCode = 0;
    SourceFileTable *table = nullptr;
    const int created = createSourceFileTable(&table, m_messages.get(), m_compilerMessages,
                                              &abortCode, kind);
    if (created != 0)
        return created;
    sourceFileTableSetIncludeFolder(table, QFile::encodeName(m_directory).constData());
    // Passes the address, not the value, so a stop requested from another thread while the compile
    // runs can be seen by it.
    sourceFileTableSetStopRequest(table, &m_stopRequest);
    table->resolveInclude = parserIncludeCallback;
    // A new list for each parse, so the indexes handed to the compiler start from 0 again.
    m_fieldTexts = QSharedPointer<QStringList>::create();

    // Kept for the recognition errors, which quote the source; startParse clears it after the
    // parse.
    m_text = text;
    // The compiler gets its own zero-terminated copy from malloc. Once a record exists the buffer
    // belongs to the file table; only when opening fails is it freed here.
    char *copy = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
    if (copy == nullptr) {
        table->release(table);
        return m_messages->allocFailed(m_messages.get(), ParserWrapperSource, __LINE__);
    }
    std::memcpy(copy, text.constData(), size_t(text.size()));
    copy[text.size()] = '\0';
    // Cut so that the name and its terminator fit a name field of the record.
    const QByteArray name = m_fileNameBytes.left(VELT_NAME_SIZE - 1);
    SourceFileRecord *record = nullptr;
    const int opened =
        kind == VELT_KIND_INCLUDE
            ? table->addIncludeText(table, this, wrapperRegisterText, &record, copy,
                                    uint32_t(text.size()), name.constData(), name.constData(), nullptr)
            : table->addText(table, this, wrapperRegisterText, &record, copy, uint32_t(text.size()),
                             name.constData(), name.constData(), nullptr);
    // Success without a record cannot be compiled either. It is returned as 1, so that a 0 from
    // opening is not mistaken for a finished parse.
    if (opened != 0 || record == nullptr) {
        std::free(copy);
        table->release(table);
        return opened != 0 ? opened : 1;
    }
    // Remembered before the compile, because deliverCompilerMessage compares each message's kind
    // letter with it.
    m_mainFileKind = record->kindLetter;

    // Zeroed, so that a null release pointer further down shows that the table was not set up.
    ConstantTable constants{};
    TypeTable *types = nullptr;
    SourceFileRecord *current = record;
    // From here on each step runs only if the one before gave 0, and all paths lead to the
    // releases at the end.
    int outcome = initConstantTable(&constants, nullptr, nullptr, m_messages.get());
    if (outcome == 0)
        outcome = createTypeTable(&types, &current, &constants.valueAccess, m_messages.get(),
                                  m_compilerMessages, wrapperUnknownType, wrapperDimensions, this,
                                  wrapperRegisterText);
    if (outcome == 0) {
        outcome = record->compile(record, &constants, types, this);
        // A stopped parse saw only part of the text: the tree keeps what the last whole one found.
        if (m_stopRequest.load() == 0)
            extract(record, &constants, types, text);
        else
            outcome = ParseStopped;
    }
    // Only now may the tables go, since extract reads nodes, tokens and types that live in them.
    // Nothing taken into m_result may point into them afterwards.
    if (constants.release != nullptr)
        constants.release(&constants);
    table->release(table);
    if (types != nullptr)
        types->release(types);
    // The sink lives on from parse to parse, so its counts are set back or the next text would
    // start with this one's errors.
    m_compilerMessages->errorCount = 0;
    m_compilerMessages->warningCount = 0;
    return outcome;
}

// Copies the compiler's findings into Qt values, in an order that counts: comments before
// everything that takes documentation, braces before method bodies and class bodies, and the class
// tables before whatever asks the tree for its global table.
void ParserWrapper::extract(SourceFileRecord *record, ConstantTable *constants, TypeTable *types,
                            const QByteArray &text)
{
    const QStringList lines = krsGlobals::fromServerByteArray(text).split(QLatin1Char('\n'));
    pVeltLexer lexer = record->lexer;
    if (lexer != nullptr) {
        // Comes first, because collectComments reads the comment blocks made here.
        pairBlocks(lexer->commentStarts, lexer->commentEnds, &m_result.commentBlocks, nullptr);
        collectComments(lines, lexer->lineComments);
        pairBlocks(lexer->openBrackets, lexer->closeBrackets, &m_result.bracketBlocks, nullptr);
        pairBlocks(lexer->openParens, lexer->closeParens, &m_result.parenthesisBlocks, nullptr);
        m_result.bracePositions.clear();
        // Only braces also leave single positions, which the statement blocks need as boundaries.
        // pairBlocks lists them out of order, hence the sort after it.
        pairBlocks(lexer->openBraces, lexer->closeBraces, &m_result.braceBlocks,
                   &m_result.bracePositions);
        sortPositions(m_result.bracePositions);
    }
    if (record->parser != nullptr && record->parser->includes != nullptr) {
        pANTLR3_VECTOR includes = record->parser->includes;
        for (ANTLR3_UINT32 i = 0; i < includes->count; ++i) {
            auto token = static_cast<pANTLR3_COMMON_TOKEN>(includes->get(includes, i));
            pANTLR3_STRING tokenText = token != nullptr ? token->getText(token) : nullptr;
            if (tokenText == nullptr || tokenText->chars == nullptr)
                continue;
            const QString quoted = krsGlobals::fromServerBytes(
                reinterpret_cast<const char *>(tokenText->chars), int(tokenText->len));
            // The token still has its quotes: from the five characters "a/b" with quotes, mid(1,
            // 3) leaves a/b. The include is filed under the line it stands on.
            m_includes.insert(int(token->getLine(token)), quoted.mid(1, quoted.size() - 2));
        }
    }
    if (m_syntaxTree != nullptr)
        m_syntaxTree->setIncludes(m_includes);
    // Hands the new symbol tables to the tree. Constants, structures and declaration keywords are
    // then added to the table filed under -1.
    collectClassTables(record);
    collectFunctionHeads(lines);
    collectConstants(constants);
    collectStructures(types);
    if (lexer != nullptr) {
        for (const SourcePosition &p : sidePositions(lexer->semicolons))
            m_semicolonPositions.append(position(p, 0));
        sortPositions(m_semicolonPositions);
        collectDeclarationKeywords(record);
    }
    // Runs after constants, structures and declaration keywords have reached the global table, and
    // before the statement blocks, which do not touch it.
    if (m_syntaxTree != nullptr)
        m_syntaxTree->insertGlobalEntries();
    collectStatementBlocks(lines);
    if (lexer != nullptr) {
        for (const SourcePosition &p : sidePositions(lexer->todoMarks))
            m_result.todoPositions.append(position(p, 0));
        sortPositions(m_result.todoPositions);
    }
}

// Matches openers and closers with a stack and appends a block for each pair, inner ones first.
// With openers at columns 1 and 3 and closers at 5 and 7, the closer at 5 takes the opener at 3
// and the one at 7 the opener at 1. Both lists have to be in source order.
void ParserWrapper::pairBlocks(const void *openerList, const void *closerList,
                               ParseResult::BlockList *blocks,
                               QList<SharedAbfragenPosition> *positions)
{
    const QVector<SourcePosition> openers =
        sidePositions(static_cast<pANTLR3_VECTOR>(const_cast<void *>(openerList)));
    const QVector<SourcePosition> closers =
        sidePositions(static_cast<pANTLR3_VECTOR>(const_cast<void *>(closerList)));
    // The openers strictly before the current closer that are still open, last on top: the
    // closers come in source order, so the top is the opener the closer belongs to.
    QList<int> open;
    int next = 0;
    for (const SourcePosition &closer : closers) {
        // Recorded before the search for a partner, so a closing brace without an opener still
        // counts as a position although it makes no block.
        if (positions != nullptr)
            positions->append(position(closer, 1));
        while (next < openers.size() && sourceBefore(openers.at(next), closer))
            open.append(next++);
        if (open.isEmpty())
            continue;
        const SourcePosition &opener = openers.at(open.takeLast());
        if (positions != nullptr)
            positions->append(position(opener, 0));
        blocks->append(QSharedPointer<AbfragenBlock>::create(opener.line, opener.column,
                                                             closer.line, closer.column));
    }
    // Openers behind the last closer were not put on the stack yet; they are as open as those left
    // on it.
    while (next < openers.size())
        open.append(next++);
    for (int index : qAsConst(open)) {
        const SourcePosition &opener = openers.at(index);
        if (positions != nullptr)
            positions->append(position(opener, 0));
        // An end of 0, 0 marks the block as not closed, as real positions count from 1.
        blocks->append(QSharedPointer<AbfragenBlock>::create(opener.line, opener.column, 0, 0));
    }
}

void ParserWrapper::collectComments(const QStringList &lines, const void *lineCommentList)
{
    m_lineComments.clear();
    m_briefTexts.clear();
    const int count = lines.size();
    const QVector<SourcePosition> behindComments =
        sidePositions(static_cast<pANTLR3_VECTOR>(const_cast<void *>(lineCommentList)));
    for (const SourcePosition &p : behindComments) {
        // The position stands on the line after the comment.
        const int line = p.line;
        if (line >= count || line < 2)
            continue;
        QString text = lines.at(line - 2).trimmed();
        // Looked for before the plain "//", which it contains: otherwise "///< Count" would be
        // stored as "/< Count" and not as "Count".
        int marker = text.indexOf(QLatin1String("///<"));
        int markerLength = 4;
        if (marker < 0) {
            marker = text.indexOf(QLatin1String("//"));
            markerLength = 2;
        }
        if (marker < 0)
            continue;
        text = text.mid(marker + markerLength).trimmed();
        if (!text.isEmpty())
            m_lineComments.insert(line - 1, text);
    }
    m_commentStartByEnd.clear();
    for (const auto &block : qAsConst(m_result.commentBlocks)) {
        const int start = block->startLine();
        const int end = block->endLine();
        // The first comment block ending on a line is the one whose brief text counts.
        if (!m_commentStartByEnd.contains(end))
            m_commentStartByEnd.insert(end, start);
        // A block that was never closed has end 0 and is left out here, as are lines outside the
        // split text.
        if (start < 1 || end < 1 || start > count || end > count)
            continue;
        if (!lines.at(start - 1).contains(QLatin1String("/**")))
            continue;
        for (int index = start; index <= end - 1 && index < count; ++index) {
            const QString &line = lines.at(index);
            const int brief = line.indexOf(QLatin1String("@brief"));
            if (brief < 0)
                continue;
            const QString text = line.mid(brief + 6).trimmed();
            if (!text.isEmpty())
                m_briefTexts.insert(start, text);
            // The first @brief decides, even when no text follows it on its line.
            break;
        }
    }
}

// Removes the entry as it returns it, so a line's comment documents only the first declaration
// that asks for it. With two variables on one line, the second gets an empty text. The order of
// the collect steps therefore decides who gets a comment.
QString ParserWrapper::takeDocumentation(int line)
{
    return m_lineComments.take(line);
}

QString ParserWrapper::briefBefore(int line) const
{
    const auto block = m_commentStartByEnd.constFind(line);
    return block != m_commentStartByEnd.constEnd() ? m_briefTexts.value(*block) : QString();
}

// Builds a symbol table for each class, with methods, parameters, variables and local structures,
// and gives them to the tree. Class keywords of the main file are noted on the way for
// collectDeclarationKeywords.
void ParserWrapper::collectClassTables(SourceFileRecord *record)
{
    m_classKeywords.clear();
    pVeltCompiler compiler = record->compiler;
    if (compiler == nullptr || compiler->klassen == nullptr)
        return;
    HashTableIterator *classes = createHashTableIterator(compiler->klassen);
    if (classes == nullptr)
        iteratorOutOfMemory(469);
    const QString mainFile = krsGlobals::fromServerByteArray(m_fileNameBytes);
    while (classes->hasNext(classes)) {
        classes->next(classes);
        auto *klasse = static_cast<Klasse *>(classes->value(classes));
        if (klasse == nullptr)
            continue;
        const QString file = klasse->sourceFile != nullptr
                                 ? sourceName(klasse->sourceFile)
                                 : mainFile;
        pANTLR3_BASE_TREE node = klasse->classNode;
        // A class without a node has no line in the text; -1 becomes its key, and
        // getSymbolTable(-1) is asked for it later.
        const int line = node != nullptr ? nodeLine(node) : -1;
        QString name;
        QString indexText;
        QString argumentText;
        if (node != nullptr && veltNodeType(node) == VLS_CLASS) {
            // Only for the main file, because the brace blocks they are compared with come from
            // this text alone. ANTLR counts columns from 0 and the positions here from 1, hence
            // the added one.
            if (file == mainFile)
                m_classKeywords.append({line, int(veltNodeCharPosition(node)) + 1});
            name = nodeText(veltNodeChild(node, 0));
            pANTLR3_BASE_TREE index = veltNodeChild(node, 1);
            // An absent index or argument is still a child of the node, of type VLV_NULL, so the
            // positions of the children stay fixed.
            if (index != nullptr && veltNodeType(index) != VLV_NULL)
                indexText = QLatin1Char('[') + nodeText(index) + QLatin1Char(']');
            pANTLR3_BASE_TREE argument = veltNodeChild(node, 2);
            if (argument != nullptr && veltNodeType(argument) == VLV_FELD) {
                char text[VELT_OUT_SIZE] = "";
                fieldReferenceToText(text, sizeof text, argument, nullptr);
                argumentText = QLatin1Char('(')
                               + krsGlobals::fromServerBytes(text, int(std::strlen(text)))
                               + QLatin1Char(')');
            } else if (argument != nullptr && veltNodeType(argument) != VLV_NULL) {
                argumentText = QLatin1Char('(') + nodeText(argument) + QLatin1Char(')');
            }
        }
        auto table = QSharedPointer<SourceSymbolTable>::create(file, name, line);
        table->indexText = indexText;
        table->argumentText = argumentText;
        table->documentation = takeDocumentation(line);

        // The methods, in line order so that the method bodies pair with the brace blocks.
        QMultiMap<int, Rumpf *> bodies;
        HashTableIterator *methods = createHashTableIterator(klasse->rumpfe);
        if (methods == nullptr)
            iteratorOutOfMemory(561);
        while (methods->hasNext(methods)) {
            methods->next(methods);
            auto *rumpf = static_cast<Rumpf *>(methods->value(methods));
            // A body without a definition node holds what is declared outside the methods. Its key
            // -1 sorts it before all real methods.
            if (rumpf != nullptr)
                bodies.insert(rumpf->definitionNode != nullptr ? int(rumpf->getLine(rumpf)) : -1, rumpf);
        }
        methods->release(methods);
        for (Rumpf *rumpf : qAsConst(bodies)) {
            pANTLR3_BASE_TREE definition = rumpf->definitionNode;
            // For the part outside the methods the table's own entry under -1 is taken as a copy,
            // completed below and put back by addMethod. The others start as new proxies.
            VeltMethodProxy method = definition == nullptr
                                         ? table->methods.value(-1)
                                         : VeltMethodProxy(rumpf->name != nullptr && rumpf->name->chars != nullptr
                                                               ? krsGlobals::fromServerBytes(
                                                                   reinterpret_cast<const char *>(rumpf->name->chars),
                                                                   int(rumpf->name->len))
                                                               : QString(),
                                                           int(rumpf->getLine(rumpf)));
            // Methods of the global section can come from an include, so they carry their own file
            // name; those of a named class go by the file of their table.
            if (isGlobalClassName(name) && rumpf->sourceFile != nullptr)
                method.setFileName(sourceName(rumpf->sourceFile));
            if (definition != nullptr && veltNodeType(definition) == VLV_RUMPF_DEFINITION) {
                pANTLR3_BASE_TREE parameters = veltNodeChild(definition, 1);
                const ANTLR3_UINT32 count = parameters != nullptr ? veltNodeChildCount(parameters) : 0;
                for (ANTLR3_UINT32 i = 0; i < count; ++i) {
                    pANTLR3_BASE_TREE parameter = veltNodeChild(parameters, i);
                    if (parameter == nullptr || veltNodeChildCount(parameter) == 0)
                        continue;
                    DeclarationEntry entry(nodeText(veltNodeChild(parameter, 0)), QString(), QString());
                    entry.byReference = veltNodeType(parameter) == VLV_RUMPF_PARAMETER_REFERENCE;
                    entry.typeName = declarationType(veltNodeChild(parameter, 1), &entry.structureTyped);
                    method.addParameter(entry);
                }
                // Filed under the bare method name, so of two methods with the same name in
                // different classes the one collected last stays. Methods without parameters get
                // no entry.
                if (!method.parameters().isEmpty())
                    m_result.methodSignatures.insert(method.name(),
                                                     method.name() + method.parameterText());
            }
            const bool topLevel = definition == nullptr;
            if (rumpf->variables != nullptr) {
                for (ANTLR3_UINT32 i = 0; i < rumpf->variables->count; ++i) {
                    auto declaration =
                        static_cast<pANTLR3_BASE_TREE>(rumpf->variables->get(rumpf->variables, i));
                    pANTLR3_BASE_TREE nameNode = veltNodeChild(declaration, 0);
                    if (nameNode == nullptr)
                        continue;
                    const int variableLine = nodeLine(nameNode);
                    DeclarationEntry entry(nodeText(nameNode), takeDocumentation(variableLine),
                                           QString());
                    entry.typeName = declarationType(veltNodeChild(declaration, 1), &entry.structureTyped);
                    // Only names of structures or record designators are kept. These entries
                    // outlast the parse and are overwritten by name, so a variable keeps its type
                    // while the text is briefly broken.
                    if (entry.structureTyped)
                        m_result.variableTypes.insert(entry.name, entry.typeName);
                    method.addVariable(variableLine, entry);
                    if (topLevel)
                        m_result.identifierKinds.insert(entry.name, 20);
                }
            }
            if (rumpf->structures != nullptr) {
                HashTableIterator *structures = createHashTableIterator(rumpf->structures);
                if (structures == nullptr)
                    iteratorOutOfMemory(753);
                while (structures->hasNext(structures)) {
                    structures->next(structures);
                    auto *type = static_cast<VeltType *>(structures->value(structures));
                    pANTLR3_HASH_KEY key = structures->key(structures);
                    // Only string keys can serve as a name; the key is read as a C string below.
                    if (type == nullptr || key == nullptr || key->type != ANTLR3_HASH_TYPE_STR)
                        continue;
                    // A structure declared with a variable has no type name: it goes by the
                    // variable's name.
                    const char *variable = reinterpret_cast<const char *>(key->key.sKey);
                    auto structure = QSharedPointer<VeltStrukturProxy>::create(
                        variable, int(std::strlen(variable)), type, *m_fieldTexts, type->line);
                    documentStructure(*structure, type);
                    m_result.localStructures.insert(structure->name(), structure);
                    method.addStructure(type->line, structure);
                }
                structures->release(structures);
            }
            // Skips the entry under -1, which has no line above it that could end a comment.
            if (method.line() > 0)
                method.setDescription(briefBefore(method.line() - 1));
            table->addMethod(method);
        }
        // Needs the complete table, since a method's body is bounded by the line of the next
        // method.
        pairMethodBodies(*table);
        m_classTables.insert(line, table);
    }
    classes->release(classes);
    if (m_syntaxTree != nullptr)
        m_syntaxTree->setSymbolTables(m_classTables);
}

// Lists the functions whose definition line really names them in this text. A method from an
// include carries a line number of another file, and the comparison with the text at that line
// sorts such entries out.
void ParserWrapper::collectFunctionHeads(const QStringList &lines)
{
    for (const QSharedPointer<SourceSymbolTable> &table : qAsConst(m_classTables)) {
        if (table.isNull())
            continue;
        for (const VeltMethodProxy &method : table->methods) {
            const int line = method.line();
            if (line < 1 || line > lines.size() || FunctionHead::isPseudoFunction(method.name())
                || !FunctionHead::headNames(lines.at(line - 1), method.name()))
                continue;
            FunctionHead head;
            head.className = table->className;
            head.method = method;
            // An empty file name in the method means that it stands in the file of its table.
            head.fileName = method.fileName().isEmpty() ? table->fileName : method.fileName();
            head.key = FunctionHead::keyOf(table->className, method.name());
            head.line = line;
            m_result.functionKeys.insert(head.key);
            m_result.functionHeads.append(head);
        }
    }
}

// Finds the last line of each method's body and records for which lines its variables, parameters
// and structures hold.
void ParserWrapper::pairMethodBodies(const SourceSymbolTable &table)
{
    // The first entry is the one for declarations outside the methods, so a table with a single
    // entry has no body to pair.
    if (table.methods.size() <= 1 || m_result.braceBlocks.isEmpty())
        return;
    // The body of a method is the outermost brace block that opens after its definition line
    // and before the next method's; the blocks are listed as they close, so by start line here.
    QList<const AbfragenBlock *> blocks;
    blocks.reserve(m_result.braceBlocks.size());
    for (const auto &block : qAsConst(m_result.braceBlocks))
        blocks.append(block.data());
    std::sort(blocks.begin(), blocks.end(), [](const AbfragenBlock *a, const AbfragenBlock *b) {
        // For blocks that open on the same line the longer one comes first: of 10 to 12 and 10 to
        // 20 the search meets 10 to 20, the outermost.
        return a->startLine() != b->startLine() ? a->startLine() < b->startLine() : a->endLine() > b->endLine();
    });
    const QString mainFile = krsGlobals::fromServerByteArray(m_fileNameBytes);
    if (!table.fileName.isEmpty() && table.fileName != mainFile)
        return;
    // A method of an include has its body in another text.
    const auto inThisText = [&mainFile](const VeltMethodProxy &method) {
        return method.fileName().isEmpty() || method.fileName() == mainFile;
    };
    for (auto method = std::next(table.methods.constBegin()); method != table.methods.constEnd(); ++method) {
        if (!inThisText(*method))
            continue;
        const int definitionLine = method.key();
        auto next = std::next(method);
        // The line numbers of an include's methods count in another file and would set a false
        // limit for this body.
        while (next != table.methods.constEnd() && !inThisText(*next))
            ++next;
        // The first block that opens on the definition line or later, so a brace on the same line
        // as the method's head counts as its body.
        const auto body = std::lower_bound(blocks.cbegin(), blocks.cend(), definitionLine,
                                           [](const AbfragenBlock *block, int line) { return block->startLine() < line; });
        // A block from the next method's line on belongs to that method; the current one then has
        // no body and its names get no span.
        if (body == blocks.cend() || (next != table.methods.constEnd() && (*body)->startLine() >= next.key()))
            continue;
        const ParseResult::MethodSpan span(definitionLine, (*body)->endLine());
        const ParseResult::MethodSpan lines(definitionLine, span.second + 1);
        for (const DeclarationEntry &variable : method->localVariables()) {
            m_result.localNames.insert(variable.name, span);
            m_result.localNameLines.insert(variable.name, lines);
        }
        const QMap<int, QSharedPointer<VeltStrukturProxy>> structures = method->localStructures();
        for (const QSharedPointer<VeltStrukturProxy> &structure : structures)
            m_result.localDefinitionLines.insert(structure->name(), lines);
        for (const DeclarationEntry &parameter : method->parameters()) {
            // Reference parameters are kept apart and do not appear among the local names as well.
            if (parameter.byReference) {
                m_result.referenceParameters.insert(parameter.name, span);
            } else {
                m_result.localNames.insert(parameter.name, span);
                m_result.localNameLines.insert(parameter.name, lines);
            }
        }
    }
}

// Adds the constants to the tree's global table, each with the line comment beside it and the file
// it came from, and marks their names with kind 1. Without a tree or a global table nothing is
// collected.
void ParserWrapper::collectConstants(ConstantTable *constants)
{
    if (constants == nullptr || constants->entries == nullptr || m_syntaxTree == nullptr)
        return;
    const auto global = m_syntaxTree->getSymbolTable(-1);
    if (!global)
        return;
    // The table already belongs to the tree by now and may be read elsewhere, so it is changed
    // under the tree's lock and not only under the wrapper's own.
    QWriteLocker locker(&m_syntaxTree->symbolLock());
    for (ANTLR3_UINT32 i = 0; i < constants->entries->count; ++i) {
        auto *entry = static_cast<ConstantEntry *>(constants->entries->get(constants->entries, i));
        if (entry == nullptr || entry->definition == nullptr)
            continue;
        pANTLR3_BASE_TREE nameNode = veltNodeChild(entry->definition, 0);
        if (nameNode == nullptr)
            continue;
        const int line = nodeLine(nameNode);
        DeclarationEntry constant(nodeText(nameNode), takeDocumentation(line),
                                  entry->source != nullptr
                                      ? sourceName(entry->source)
                                      : QString());
        global->addConstant(line, constant);
        m_result.identifierKinds.insert(constant.name, 1);
    }
}

// Takes over the structures declared by name; those declared together with a variable were
// collected with their methods and go by the variable's name.
void ParserWrapper::collectStructures(TypeTable *types)
{
    if (types == nullptr || types->typesByName == nullptr || m_syntaxTree == nullptr)
        return;
    const auto global = m_syntaxTree->getSymbolTable(-1);
    if (!global)
        return;
    QWriteLocker locker(&m_syntaxTree->symbolLock());
    HashTableIterator *named = createHashTableIterator(types->typesByName);
    if (named == nullptr)
        iteratorOutOfMemory(704);
    while (named->hasNext(named)) {
        named->next(named);
        auto *type = static_cast<VeltType *>(named->value(named));
        if (type == nullptr)
            continue;
        // The type's name is a field of fixed size that need not end in a zero, so its size is
        // passed along.
        auto structure = QSharedPointer<VeltStrukturProxy>::create(
            type->name, int(sizeof type->name), type, *m_fieldTexts, type->line);
        documentStructure(*structure, type);
        global->addStructure(type->line, structure);
        m_result.globalStructures.insert(structure->name(), structure);
        m_result.identifierKinds.insert(structure->name(), 24);
    }
    named->release(named);
}

void ParserWrapper::documentStructure(VeltStrukturProxy &structure, const VeltType *type)
{
    structure.setDocumentation(takeDocumentation(type->line));
    const auto members = structure.members();
    for (const auto &member : members) {
        const QString documentation = takeDocumentation(member->line());
        // A member without a comment of its own keeps what it has and is not overwritten with an
        // empty text.
        if (!documentation.isEmpty())
            member->setDocumentation(documentation);
    }
    const QString file = sourceName(type->source);
    // A type without a source record, or with one that has no name, counts as declared in the
    // parsed file.
    structure.setFileName(file.isEmpty() ? krsGlobals::fromServerByteArray(m_fileNameBytes) : file);
}

// Records where declarations begin. All keywords become positions for the statement blocks, but
// only those outside class bodies are also entered in the global table.
void ParserWrapper::collectDeclarationKeywords(SourceFileRecord *record)
{
    pVeltLexer lexer = record->lexer;
    if (lexer == nullptr || m_syntaxTree == nullptr)
        return;
    const auto global = m_syntaxTree->getSymbolTable(-1);
    // A declaration inside a class body is the class's, not one of the file's global section;
    // those before, between and after the classes are the file's. A class's body is the brace
    // block that opens first after its keyword; one left open runs to the end of the text.
    const auto startOf = [](const QSharedPointer<AbfragenBlock> &block) {
        return SourcePosition{block->startLine(), block->startColumn()};
    };
    // Stays empty without classes; no class body is found then, and each keyword counts as one of
    // the file's.
    QVector<QSharedPointer<AbfragenBlock>> braces;
    if (!m_classKeywords.isEmpty())
        braces = QVector<QSharedPointer<AbfragenBlock>>(m_result.braceBlocks.cbegin(),
                                                        m_result.braceBlocks.cend());
    std::sort(braces.begin(), braces.end(), [&startOf](const auto &a, const auto &b) {
        return sourceBefore(startOf(a), startOf(b));
    });
    // Classes do not nest, so their bodies follow one another in the order of their starts.
    QVector<QPair<SourcePosition, SourcePosition>> classBodies;
    for (const QPair<int, int> &keyword : qAsConst(m_classKeywords)) {
        const SourcePosition after{keyword.first, keyword.second};
        // The braces are sorted by start, so this is the first one strictly behind the class
        // keyword. If none follows, the class has no body and hides no declarations.
        const auto body = std::upper_bound(braces.cbegin(), braces.cend(), after,
                                           [&startOf](const SourcePosition &p, const auto &block) {
                                               return sourceBefore(p, startOf(block));
                                           });
        if (body == braces.cend())
            continue;
        const SourcePosition end = (*body)->isClosed()
                                       ? SourcePosition{(*body)->endLine(), (*body)->endColumn()}
                                       : SourcePosition{INT_MAX, INT_MAX};
        classBodies.append({startOf(*body), end});
    }
    std::sort(classBodies.begin(), classBodies.end(), [](const auto &a, const auto &b) {
        return sourceBefore(a.first, b.first);
    });
    const auto inClassBody = [&classBodies](const SourcePosition &p) {
        auto body = std::lower_bound(classBodies.cbegin(), classBodies.cend(), p,
                                     [](const auto &b, const SourcePosition &q) {
                                         return sourceBefore(b.first, q);
                                     });
        return body != classBodies.cbegin() && sourceBefore(p, (body - 1)->second);
    };
    QWriteLocker locker(&m_syntaxTree->symbolLock());
    const QPair<pANTLR3_VECTOR, int> keywords[] = {
        {lexer->varKeywords, SourceSymbolTable::VarKeyword},
        {lexer->varparamKeywords, SourceSymbolTable::VarparamKeyword},
        {lexer->constKeywords, SourceSymbolTable::ConstKeyword},
        {lexer->defKeywords, SourceSymbolTable::DefKeyword}};
    for (const auto &keyword : keywords) {
        for (const SourcePosition &p : sidePositions(keyword.first)) {
            m_declarationPositions.append(position(p, 0));
            if (global && !inClassBody(p))
                global->addDeclarationKeyword(p.line, keyword.second);
        }
    }
    // The keywords were added type by type, so they are in source order only after this sort.
    sortPositions(m_declarationPositions);
}

// Cuts the text into statements. Declarations run from their keyword to a semicolon; each
// semicolon left over closes a statement that begins on a line after the preceding brace,
// semicolon or keyword.
void ParserWrapper::collectStatementBlocks(const QStringList &lines)
{
    QList<SharedAbfragenPosition> all = m_result.bracePositions + m_semicolonPositions
                                        + m_declarationPositions;
    sortPositions(all);
    QList<SharedAbfragenPosition> semicolons = m_semicolonPositions;
    // A declaration ends at the first semicolon behind it that no earlier one took.
    QVector<bool> taken(semicolons.size(), false);
    int next = 0;
    for (const auto &keyword : qAsConst(m_declarationPositions)) {
        // Both lists are sorted, so next only moves forward. For keywords at columns 1 and 8 and
        // semicolons at 6 and 13, the pairs are 1 to 6 and 8 to 13.
        while (next < semicolons.size() && !(*semicolons.at(next) > *keyword))
            ++next;
        // With no semicolon left, this keyword and all later ones stay without a block.
        if (next >= semicolons.size())
            break;
        m_result.statementBlocks.append(
            QSharedPointer<AbfragenBlock>::create(keyword, semicolons.at(next)));
        taken[next++] = true;
    }
    const int count = lines.size();
    for (int i = 0; i < semicolons.size(); ++i) {
        if (taken.at(i))
            continue;
        const SharedAbfragenPosition &semicolon = semicolons.at(i);
        // The semicolon is itself in the sorted list, so the search lands on it and the element
        // before it is the boundary where the previous statement ended.
        const auto behind = std::lower_bound(all.cbegin(), all.cend(), semicolon,
                                             [](const SharedAbfragenPosition &a,
                                                const SharedAbfragenPosition &b) { return *a < *b; });
        if (behind == all.cbegin())
            continue;
        const int line = (*std::prev(behind))->line();
        // The semicolons come in order, so once a boundary lies on the last line, the later ones
        // have no following line either.
        if (line + 1 > count)
            break;
        // The boundary's line number, counted from 1, is at the same time the index of the line
        // after it.
        int index = line;
        while (index < count && lines.at(index).trimmed().isEmpty()) {
            ++index;
            if (index >= count - 1)
                break;
        }
        m_result.statementBlocks.append(QSharedPointer<AbfragenBlock>::create(
            index + 1, 0, semicolon->line(), semicolon->column()));
    }
}

// Finds the file for an include and writes its path. Returns the status the project has set for
// it, 1 if the file cannot be opened, -1 if only a non-empty status marker exists, and 2 if there
// is nothing to compile. path must have room for VELT_NAME_SIZE bytes.
int ParserWrapper::resolveInclude(char *path, const char *name)
{
    const QString includeName = krsGlobals::fromServerBytes(name, int(std::strlen(name)));
    if (includeName.isEmpty() || includeName.endsWith(QLatin1Char('/'))) {
        path[0] = '\0';
        return 2;
    }
    QString localName = includeName;
    // The folder keeps its files flat: an include named lib/base is looked up as lib~base.
    localName.replace(QLatin1Char('/'), QLatin1Char('~'));
    const QString file = m_directory + QLatin1Char('/') + localName;
    if (QFileInfo::exists(file)) {
        QFile probe(file);
        // Opened only to learn whether it can be read; the content is not taken from here.
        if (!probe.open(QIODevice::ReadOnly | QIODevice::Text))
            return 1;
        // Cut to leave room for the terminator written after the copy.
        const QByteArray bytes = QFile::encodeName(file).left(VELT_NAME_SIZE - 1);
        std::memcpy(path, bytes.constData(), size_t(bytes.size()));
        path[bytes.size()] = '\0';
        // Compiled only once the project has given it a status: until then it is skipped.
        return includeStatus(includeName);
    }
    const QFileInfo marker(m_directory + QStringLiteral("/.statushelp/") + localName
                           + QStringLiteral(".status"));
    if (marker.exists() && marker.size() > 0)
        return -1;
    path[0] = '\0';
    return 2;
}

// Keeps a compiler message only if it concerns the parsed text itself; messages about its includes
// are dropped. It is called during the compile, under the write lock, and therefore stores the
// message for startParse to send.
void ParserWrapper::deliverCompilerMessage(const char *text, const char *fileName, char kindLetter,
                                           int line, int column, char typeLetter)
{
    if (kindLetter != m_mainFileKind || m_stopRequest.load() != 0)
        return;
    const QByteArray reported(fileName != nullptr ? fileName : "");
    // For an include the names must agree byte for byte, while the comparison further down
    // forgives trailing blanks.
    if ((m_queryType == 50 || m_queryType == 51) && reported != m_fileNameBytes)
        return;
    // Both names are in the server code page: read as UTF-8, one with an umlaut would match no
    // editor.
    QString decoded = krsGlobals::fromServerByteArray(reported);
    krsGlobals::chopTrailingSpaces(decoded);
    if (decoded != krsGlobals::fromServerByteArray(m_fileNameBytes))
        return;
    QString message = messageText(text);
    krsGlobals::chopTrailingSpaces(message);
    m_heldErrors.append(VeltError(line, line, column, column - 1, typeLetter, message, decoded));
}

// Stores a syntax error for startParse to send, provided it names the parsed file and no stop was
// requested. Without a source buffer the error is made with an empty text, so the offset is not
// applied to m_text.
void ParserWrapper::deliverRecognitionError(const char *fileName, long offset, int tokenType,
                                            const QByteArray &tree, int positionInLine,
                                            int exceptionType, bool hasSource)
{
    if (m_stopRequest.load() != 0)
        return;
    const QByteArray reported(fileName != nullptr ? fileName : "");
    if (reported != m_fileNameBytes)
        return;
    m_heldAntlrErrors.append(AntlrError::fromReport(reported, hasSource ? m_text : QByteArray(),
                                                    qint64(offset), tokenType, tree, positionInLine,
                                                    exceptionType));
}

// Appends the text and returns its place through index: the first text of a parse gets 0, the next
// 1. Equal texts are not merged. Before the first parse has made the list, nothing is stored and
// the index is 0.
int ParserWrapper::registerFieldText(int *index, const char *text)
{
    *index = 0;
    if (text == nullptr || !m_fieldTexts)
        return 0;
    m_fieldTexts->append(krsGlobals::fromServerBytes(text, int(std::strlen(text))));
    *index = m_fieldTexts->size() - 1;
    return 0;
}

// Has a mutex of its own, because m_lock is held for the length of a parse and the caller would
// have to wait for its end. A status set while a parse runs counts for the includes it resolves
// afterwards.
void ParserWrapper::setIncludeStatus(const QString &name, int status)
{
    QMutexLocker locker(&m_includeStatusMutex);
    m_includeStatus.insert(name, status);
}

void ParserWrapper::clearIncludeStatus()
{
    QMutexLocker locker(&m_includeStatusMutex);
    m_includeStatus.clear();
}

int ParserWrapper::includeStatus(const QString &name) const
{
    QMutexLocker locker(&m_includeStatusMutex);
    // An include without a status gives 2, the same answer resolveInclude returns for one it
    // cannot find, so it is skipped.
    return m_includeStatus.value(name, 2);
}
