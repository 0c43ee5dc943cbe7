/* Keeps the sources of a run in a hash table by name and takes each through lexer, parser and tree
   compiler. Texts arrive from the caller or from files below the include folder; both ways end in
   newSourceFile, which enters the record and takes over the text. sourceFileCompile then sets up
   the parser, runs it, converts its tree for the compiler and runs that. The records share the
   caller's abort code and stop request, which decide whether a run goes on. The feature macro has
   to precede the includes, or the system headers would ignore it. */
#define _XOPEN_SOURCE 700
#include "quelldateien.h"

#include "VeltLexer.h"
#include "hashtableiterator.h"
#include "pfad.h"
#include "veltcompilerhilfen.h"
#include "veltfehlerberichte.h"
#include "veltlexertools.h"
#include "veltparserpools.h"
#include "veltstages.h"
#include "velttokenstream.h"
#include "velttree.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char moduleFile[] = "quelldateien.c";

char veltKindLetter(int32_t kind)
{
    switch (kind) {
    case VELT_KIND_QUERY:
        return 'd';
    case VELT_KIND_SOURCE:
        return 's';
    case VELT_KIND_INCLUDE:
        return 'i';
    default:
        return '?';
    }
}

/* Null becomes the empty text, and longer input is cut to 259 characters plus the terminator. */
static void copyName(char *destination, const char *source)
{
    veltFormat(destination, VELT_NAME_SIZE, "%s", source != NULL ? source : "");
}

/* Takes a record apart against the order of its construction: the stages read from the lexer, and
   the lexer's input reads record->text in place, so the text goes last. A record that is in a
   table is released through its entry there; releasing it by hand as well would free it twice. */
void releaseSourceFile(SourceFileRecord *record)
{
    if (record == NULL)
        return;
    veltReleaseStages(record);
    if (record->lexer != NULL) {
        record->lexer->free(record->lexer);
        record->lexer = NULL;
    }
    if (record->ownsText == 1)
        free(record->text);
    free(record);
}

/* The hash table calls its entries' release with a void pointer; this function has exactly that
   signature, so no function pointer needs a cast. */
static void releaseRecordEntry(void *record)
{
    releaseSourceFile(record);
}

/* On success the record owns text, which must come from malloc because releaseSourceFile frees it.
   On failure the text still belongs to the caller and no record is left behind. A refusal by the
   registry is answered with the registry's own code. */
int newSourceFile(SourceFileTable *table, void *registryData, TextRegistry registry, SourceFileRecord **result,
                  char *text, uint32_t length, const char *name, const char *path, int32_t kind,
                  SourceFileRecord *parent)
{
    *result = NULL;
    /* Zeroed memory lets releaseSourceFile see which parts were never built. */
    SourceFileRecord *record = calloc(1, sizeof *record);
    if (record == NULL)
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    copyName(record->name, name);
    copyName(record->path, path);
    record->includeName[0] = '\0';
    /* The registry is asked before the record enters the table, so a refused name leaves no entry.
       Without a registry fileIndex stays 0. */
    if (registry != NULL) {
        int refused = registry(registryData, &record->fileIndex, NULL, record->name);
        if (refused != 0) {
            free(record);
            return refused;
        }
    }
    record->compile = sourceFileCompile;
    record->length = length;
    /* The parent's pointers are copied as they are now: a parent whose parser or compiler is not
       yet set up passes on null. */
    record->parentParser = parent != NULL ? parent->parser : NULL;
    record->parentCompiler = parent != NULL ? parent->compiler : NULL;
    record->messages = table->messages;
    record->compilerMessages = table->compilerMessages;
    record->abortCode = table->abortCode;
    record->stopRequest = table->stopRequest;
    record->kind = kind;
    record->callerTag = table->callerTag;
    record->kindLetter = veltKindLetter(kind);
    /* The key points into the record, so record->name must not change while the entry exists. A
       name already present is refused by the table and comes back as VELT_MSG_DUPLICATE_KEY. */
    ANTLR3_INT32 put = table->records->put(table->records, record->name, record, releaseRecordEntry);
    int outcome = table->messages->fromRuntimeCode(table->messages, put, moduleFile, __LINE__);
    if (outcome != 0) {
        free(record);
        return outcome;
    }
    /* Ownership passes only here, after the last step that can fail; earlier, the caller's own
       free after an error would hit the same text. */
    record->text = text;
    record->ownsText = 1;
    record->table = table;
    *result = record;
    return 0;
}

/* The Linux form of a converted include path: '/' separators, and a relative path taken
 * from the include folder. 0, or -1 when the path does not fit (a cut path could name
 * another file). */
static int includePath(const SourceFileTable *table, const char *name, char *path)
{
    char converted[PFADKONV_OUT_SIZE];
    pfadkonv(name, converted, 0, 0);
    for (char *c = converted; *c != '\0'; ++c) {
        if (*c == '\\')
            *c = '/';
    }
    /* Counts the uncut length, since veltFormat would hide a cut. Folder "/srv/inc" (8) and
       "a/b.inc" (7) need 7 + 8 + 1 = 16 characters; up to 259 fit beside the terminator. */
    size_t needed = strlen(converted);
    /* An absolute path is taken as it stands; isBelowIncludeFolder still decides later whether it
       may be read. */
    if (converted[0] == '/' || table->includeFolder[0] == '\0') {
        veltFormat(path, VELT_NAME_SIZE, "%s", converted);
    } else {
        needed += strlen(table->includeFolder) + 1;
        veltFormat(path, VELT_NAME_SIZE, "%s/%s", table->includeFolder, converted);
    }
    return needed < VELT_NAME_SIZE ? 0 : -1;
}

/* Whether the opened file lies below the include folder, judged by the file itself so that
 * no link swapped in between can move it elsewhere. */
static int isBelowIncludeFolder(const SourceFileTable *table, int fd, const char *path)
{
    char link[64];
    char resolved[PATH_MAX];
    veltFormat(link, sizeof link, "/proc/self/fd/%d", fd);
    /* readlink writes no terminator, so one byte is kept back for it. */
    ssize_t length = readlink(link, resolved, sizeof resolved - 1);
    if (length >= 0) {
        resolved[length] = '\0';
    } else if (realpath(path, resolved) == NULL) {
        return 0;
    }
    size_t folderLength = strlen(table->includeFolder);
    /* A matching prefix must end at a separator: "/srv/inc" admits "/srv/inc/a.inc" but not
       "/srv/incl/a.inc". The second test serves the root folder "/", whose own last character is
       the separator. An empty folder admits nothing. */
    return folderLength > 0 && strncmp(resolved, table->includeFolder, folderLength) == 0
           && (resolved[folderLength] == '/' || table->includeFolder[folderLength - 1] == '/');
}

/* The error is a parameter because close may change errno before the message is made, and because
   refusals without a failed system call choose a fitting errno value themselves. */
static int openFailed(SourceFileTable *table, int error, const char *path)
{
    table->messages->formatIndexed(table->messages, VELT_MSG_OPEN_FAILED, ", errno=%d: %s, %s", error,
                                   strerror(error), path);
    return VELT_MSG_OPEN_FAILED;
}

/* Opens first and then checks the open descriptor, so that the file judged is the file read. Each
   early exit closes the descriptor and frees what was allocated; a complete text goes to
   newSourceFile under the name as given, with the converted path beside it. */
int readSourceFile(SourceFileTable *table, void *registryData, TextRegistry registry, SourceFileRecord **result,
                   const char *name, int32_t kind, SourceFileRecord *parent)
{
    *result = NULL;
    char path[VELT_NAME_SIZE];
    if (includePath(table, name, path) != 0)
        return openFailed(table, ENAMETOOLONG, path);
    /* Not blocking: a FIFO must not hold the compile until someone writes to it. */
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return openFailed(table, errno, path);
    struct stat status;
    if (fstat(fd, &status) != 0) {
        int error = errno;
        close(fd);
        return openFailed(table, error, path);
    }
    /* The non-blocking open lets FIFOs and devices get this far; they and directories are refused
       here. */
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        return openFailed(table, EINVAL, path);
    }
    if (!isBelowIncludeFolder(table, fd, path)) {
        close(fd);
        return openFailed(table, EACCES, path);
    }
    /* The comparison is made in 64 bits before the size is narrowed: a file of 4 GiB and one byte
       would otherwise pass as a size of 1. */
    if (status.st_size < 0 || (uint64_t)status.st_size > table->maxFileSize) {
        close(fd);
        table->messages->formatIndexed(table->messages, VELT_MSG_FILE_TOO_LONG, " %lld/%u/%s",
                                       (long long)status.st_size, table->maxFileSize, path);
        return VELT_MSG_FILE_TOO_LONG;
    }
    uint32_t size = (uint32_t)status.st_size;
    /* The extra byte holds the terminator and also keeps the request above zero for an empty file. */
    char *text = malloc((size_t)size + 1);
    if (text == NULL) {
        close(fd);
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    }
    uint32_t done = 0;
    /* read may deliver less than asked, so the loop collects until the size is reached. An
       interrupted call is repeated, while an error or an early end of file leaves done short.
       Bytes appended after fstat are not read. */
    while (done < size) {
        ssize_t got = read(fd, text + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (uint32_t)got;
    }
    if (done < size) {
        int error = errno;
        close(fd);
        free(text);
        table->messages->formatIndexed(table->messages, VELT_MSG_READ_FAILED, ", errno=%d: %s, %u, %s", error,
                                       strerror(error), done, path);
        return VELT_MSG_READ_FAILED;
    }
    text[size] = '\0';
    if (close(fd) != 0) {
        int error = errno;
        free(text);
        table->messages->formatIndexed(table->messages, VELT_MSG_CLOSE_FAILED, ", errno=%d: %s, %s", error,
                                       strerror(error), path);
        return VELT_MSG_CLOSE_FAILED;
    }
    /* Until this call succeeds the text is still this function's to free. */
    int outcome = newSourceFile(table, registryData, registry, result, text, size, name, path, kind, parent);
    if (outcome != 0)
        free(text);
    return outcome;
}

/* The text gets the table's default kind, where addIncludeText fixes the kind to include;
   listIncludes later tells them apart by it. */
static int addText(SourceFileTable *table, void *registryData, TextRegistry registry, SourceFileRecord **result,
                   char *text, uint32_t length, const char *name, const char *path, SourceFileRecord *parent)
{
    return newSourceFile(table, registryData, registry, result, text, length, name, path, table->defaultKind,
                         parent);
}

static int addIncludeText(SourceFileTable *table, void *registryData, TextRegistry registry,
                          SourceFileRecord **result, char *text, uint32_t length, const char *name,
                          const char *path, SourceFileRecord *parent)
{
    return newSourceFile(table, registryData, registry, result, text, length, name, path, VELT_KIND_INCLUDE,
                         parent);
}

static int addFile(SourceFileTable *table, void *registryData, TextRegistry registry, SourceFileRecord **result,
                   const char *name, SourceFileRecord *parent)
{
    return readSourceFile(table, registryData, registry, result, name, table->defaultKind, parent);
}

/* A known name is answered without reading the file or asking the registry again, and the record
   keeps its first parent and kind. Names are compared as written, so "a.inc" and "./a.inc" make
   two records. */
static int findOrReadInclude(SourceFileTable *table, void *registryData, TextRegistry registry,
                             SourceFileRecord **result, const char *name, SourceFileRecord *parent)
{
    SourceFileRecord *known = table->records->get(table->records, (void *)name);
    if (known != NULL) {
        *result = known;
        return 0;
    }
    return readSourceFile(table, registryData, registry, result, name, VELT_KIND_INCLUDE, parent);
}

/* Writes the path of each include record and stops at the first failed write. The text parameter
   appears only in the error message. */
static int listIncludes(SourceFileTable *table, FILE *stream, const char *text)
{
    HashTableIterator *iterator = createHashTableIterator(table->records);
    if (iterator == NULL)
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    int outcome = 0;
    while (outcome == 0 && iterator->hasNext(iterator)) {
        iterator->next(iterator);
        SourceFileRecord *record = iterator->value(iterator);
        if (record == NULL || record->kind != VELT_KIND_INCLUDE)
            continue;
        if (fprintf(stream, "inc:%s\n", record->path) < 0) {
            int error = errno;
            table->messages->formatIndexed(table->messages, VELT_MSG_LIST_WRITE_FAILED, ", errno=%d: %s, %s",
                                           error, strerror(error), text != NULL ? text : "");
            outcome = VELT_MSG_LIST_WRITE_FAILED;
        }
    }
    iterator->release(iterator);
    return outcome;
}

static int contains(SourceFileTable *table, const char *name)
{
    return table->records->get(table->records, (void *)name) != NULL;
}

/* Records go with the hash table that holds their entries, and their names serve as its keys. The
   messages and the abort code belong to the caller and stay. */
static void releaseTable(SourceFileTable *table)
{
    releaseTableWithBorrowedKeys(table->records);
    free(table);
}

/* newSourceFile copies the pointer into each record, so a request set here reaches only records
   created afterwards. */
void sourceFileTableSetStopRequest(SourceFileTable *table, const void *request)
{
    table->stopRequest = request;
}

/* Relaxed order is enough because the flag announces no other data; a stop may simply be noticed a
   little later. Without a request the answer is 0. */
int sourceFileStopRequested(const SourceFileRecord *record)
{
    return record->stopRequest != NULL
           && atomic_load_explicit((const atomic_int *)record->stopRequest, memory_order_relaxed) != 0;
}

int createSourceFileTable(SourceFileTable **result, MessageContext *messages, CompilerMessages *compilerMessages,
                          int32_t *abortCode, int32_t defaultKind)
{
    *result = NULL;
    /* Zeroing leaves the include folder empty, so no file can be read until
       sourceFileTableSetIncludeFolder succeeds, and leaves the stop request unset. */
    SourceFileTable *table = calloc(1, sizeof *table);
    if (table == NULL)
        return messages->allocFailed(messages, moduleFile, __LINE__);
    table->records = antlr3HashTableNew(VELT_RECORD_BUCKETS);
    if (table->records == NULL) {
        free(table);
        return messages->allocFailed(messages, moduleFile, __LINE__);
    }
    /* The key is the record's own name field. */
    table->records->doStrdup = ANTLR3_FALSE;
    /* With duplicates refused, a name leads to one record, which findOrReadInclude and the error
       code of newSourceFile rely on. */
    table->records->allowDups = ANTLR3_FALSE;
    table->addText = addText;
    table->addIncludeText = addIncludeText;
    table->addFile = addFile;
    table->findOrReadInclude = findOrReadInclude;
    table->listIncludes = listIncludes;
    table->contains = contains;
    table->release = releaseTable;
    table->defaultKind = defaultKind;
    table->messages = messages;
    table->compilerMessages = compilerMessages;
    table->abortCode = abortCode;
    table->maxFileSize = VELT_MAX_SOURCE_SIZE;
    table->resolveInclude = resolveIncludeByName;
    *abortCode = 0;
    *result = table;
    return 0;
}

int newSourceFileTable(SourceFileTable **result, MessageContext *messages, CompilerMessages *compilerMessages,
                       int32_t *abortCode)
{
    return createSourceFileTable(result, messages, compilerMessages, abortCode, VELT_KIND_QUERY);
}

/* The folder is stored resolved because isBelowIncludeFolder compares it with resolved file paths. */
int sourceFileTableSetIncludeFolder(SourceFileTable *table, const char *folder)
{
    char resolved[PATH_MAX];
    struct stat status;
    /* Cleared first, so that a failed call leaves a table that reads no files instead of one using
       the former folder. */
    table->includeFolder[0] = '\0';
    /* The length is tested before copying, as a cut folder name could denote a different folder. */
    if (folder == NULL || realpath(folder, resolved) == NULL || stat(resolved, &status) != 0
        || !S_ISDIR(status.st_mode) || strlen(resolved) >= VELT_NAME_SIZE)
        return -1;
    copyName(table->includeFolder, resolved);
    return 0;
}

/* Builds input, lexer and token stream, then hands over to the parser stage. After a failure the
   parts already stored stay in the record for releaseSourceFile. */
int sourceFileSetupParser(SourceFileRecord *record)
{
    MessageContext *messages = record->messages;
    /* The stream reads record->text in place, so the text must outlive the lexer. */
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew((pANTLR3_UINT8)record->text, ANTLR3_ENC_8BIT,
                                                       record->length, (pANTLR3_UINT8)record->name);
    if (input == NULL)
        return messages->allocFailed(messages, moduleFile, __LINE__);
    record->lexer = createLexerWithVectors(input);
    if (record->lexer == NULL) {
        /* No lexer refers to the input yet, so it has to be closed here. */
        input->close(input);
        return messages->allocFailed(messages, moduleFile, __LINE__);
    }
    /* the token stream copies each token into a record of its own */
    if (veltLexOneTokenAtATime(record->lexer) != 0)
        return messages->allocFailed(messages, moduleFile, __LINE__);
    record->tokenStream = veltTokenStreamNew(VELT_TOKEN_STREAM_HINT, TOKENSOURCE(record->lexer));
    if (record->tokenStream == NULL)
        return messages->allocFailed(messages, moduleFile, __LINE__);
    veltTokenStreamSetStopRequest(record->tokenStream, record->stopRequest);
    record->lexer->pLexer->rec->displayRecognitionError = lexerErrorDisplay;
    record->lexer->userData = record;
    return veltSetupParserStage(record);
}

/* After a stop the tree compiler reads the end of its nodes, as the parser reads the end of its
 * tokens: the rules still open each end at once, where walking on copied every subtree again
 * and took the run's memory on by gigabytes. */
static void consumeNodeUnlessStopped(pANTLR3_INT_STREAM stream)
{
    /* The way back to the record runs from the stream to its tree node stream, on to the common
       node stream, and from there through the super pointer set in sourceFileRunParserAndCompiler. */
    pANTLR3_COMMON_TREE_NODE_STREAM nodes = ((pANTLR3_TREE_NODE_STREAM)stream->super)->ctns;
    SourceFileRecord *record = nodes->super;
    record->consumeNode(stream);
    /* The jump follows the normal step. With 500 buffered nodes and position 40, the step gives 41
       and a stop then sets 500, one past the last index, where the stream reports its end. */
    if (sourceFileStopRequested(record) && nodes->nodes != NULL)
        nodes->p = (ANTLR3_INT32)nodes->nodes->count;
}

int sourceFileRunParserAndCompiler(SourceFileRecord *record, struct TypeTable *types, ConstantTable *constants,
                                   void *userValue)
{
    MessageContext *messages = record->messages;
    VeltNode *parsed = veltRunParserStage(record);
    /* the tree compiler reads the runtime's nodes */
    pANTLR3_BASE_TREE_ADAPTOR adaptor = veltTreeAdaptor(record);
    /* A missing adaptor and a failed conversion both end as a null tree and are reported as lack
       of memory. */
    pANTLR3_BASE_TREE tree = adaptor != NULL ? veltRuntimeTree(adaptor, parsed) : NULL;
    if (tree == NULL)
        return messages->allocFailed(messages, moduleFile, __LINE__);
    record->treeNodes = antlr3CommonTreeNodeStreamNewTree(tree, VELT_TREE_STREAM_HINT);
    if (record->treeNodes == NULL)
        return messages->allocFailed(messages, moduleFile, __LINE__);
    veltHandOnAddedLists(record->treeNodes->adaptor, record->stopRequest);
    pANTLR3_INT_STREAM nodeSteps = record->treeNodes->tnstream->istream;
    /* Set before the step is replaced, because consumeNodeUnlessStopped finds its record through
       it. */
    record->treeNodes->super = record;
    /* The original step must be saved before the next assignment; in the other order the
       replacement would call itself without end. */
    record->consumeNode = nodeSteps->consume;
    nodeSteps->consume = consumeNodeUnlessStopped;
    int outcome = veltSetupCompilerStage(record, constants, types, userValue);
    if (outcome != 0)
        return outcome;
    return *record->abortCode;
}

/* Runs the stages in order and settles which result counts: a failed setup first, then the abort
   code, then the compiler's own errors as -1. With abort code 7 and three compiler errors the
   answer is 7. */
int sourceFileCompile(SourceFileRecord *record, ConstantTable *constants, struct TypeTable *types, void *userValue)
{
    int outcome = sourceFileSetupParser(record);
    if (outcome != 0)
        return outcome;
    outcome = sourceFileRunParserAndCompiler(record, types, constants, userValue);
    /* Without a compiler the stage that failed tells why, whatever errors the parse counted. */
    if (record->compiler == NULL)
        return outcome;
    /* A stopped run's tree is what its parser made of a text cut short: not worth compiling. */
    if (!sourceFileStopRequested(record)) {
        record->resultTree = veltRunCompilerStage(record);
        /* A compiler run that yields no tree gets an empty nil node, so that the result is still a
           tree. */
        if (record->resultTree == NULL) {
            pANTLR3_BASE_TREE_ADAPTOR adaptor = record->treeNodes->adaptor;
            record->resultTree = adaptor->nilNode(adaptor);
        }
    }
    if (*record->abortCode != 0)
        return *record->abortCode;
    /* Only the compiler's own errors fail the compile: an error of the lexer or the parser went
     * to the sink, whose answer decided whether the run goes on. */
    if (veltCompilerErrors(record) > 0)
        return -1;
    if (record->resultTree == NULL)
        return record->messages->allocFailed(record->messages, moduleFile, __LINE__);
    return outcome;
}
