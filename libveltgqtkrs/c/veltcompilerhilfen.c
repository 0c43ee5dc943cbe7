/*
 * Supports a generated ANTLR tree parser that compiles Velt syntax trees. createCompiler builds
 * the context, replaces the runtime's look-ahead and error recovery, and either sets up the class
 * tables or borrows them from a parent compiler. Grammar actions then open and close classes
 * (Klasse) and bodies (Rumpf), and declarations go to whichever class and body are current at that
 * moment. That current class sits in one cell which an included file's compiler shares with its
 * parent, so the begin and end calls have to pair up across files. Errors travel as exceptions on
 * the recognizer's shared state, and jumps refer to their labels through the node's u pointer.
 */
#include "veltcompilerhilfen.h"

#include "VeltCompiler.h"
#include "quelldateien.h"
#include "veltfehlerberichte.h"
#include "veltfollowstack.h"
#include "veltg_compiler_meldungen.h"
#include "veltgkonstantenverwaltung.h"
#include "veltgtypenverwaltung.h"
#include "veltnodes.h"

#include <stdint.h>
#include <string.h>


static pANTLR3_BASE_RECOGNIZER recognizerOf(pVeltCompiler ctx)
{
    return ctx->pTreeParser->rec;
}

/* The counter is above zero while the parser tries an alternative speculatively. Such a pass may
   be thrown away and the same nodes visited again, so a side effect made then would happen twice
   or for the wrong alternative. */
static ANTLR3_BOOLEAN backtracking(pVeltCompiler ctx)
{
    return recognizerOf(ctx)->state->backtracking > 0;
}

/* exConstruct allocates the exception, makes it the head of the state's exception chain and sets
   the error flag; this function then overwrites the generic fields with the compiler's own.
   Without a node, the position fields stay as exConstruct left them. */
void raiseCompilerException(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_UINT32 number, const char *name,
                            const char *text, void *custom, pANTLR3_BASE_TREE node)
{
    recognizer->exConstruct(recognizer);
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    if (exception == NULL)
        return;
    /* The recognizer's super is the tree parser, whereas the tree parser's own super is set to the
       compiler context in createCompiler. */
    pANTLR3_TREE_PARSER parser = recognizer->super;
    exception->type = number;
    /* The exception stores these pointers and makes no copy, so name and text must outlive it; the
       callers here pass string literals. */
    exception->name = (void *)name;
    exception->message = (void *)text;
    exception->input = parser->ctnstream->tnstream->istream;
    exception->streamName = exception->input->streamName;
    exception->custom = custom;
    if (node != NULL) {
        exception->token = node;
        exception->node = node;
        exception->line = veltNodeLine(node);
        /* Shifts the column by one: a node at character position 0 is stored as 1. */
        exception->charPositionInLine = (ANTLR3_INT32)veltNodeCharPosition(node) + 1;
    }
}

void raiseCompileException(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_BASE_TREE node)
{
    raiseCompilerException(recognizer, VC_COMPILE_EXCEPTION, "VC_COMPILE_EXCEPTION",
                           "Fehler beim Compilieren der Includedatei.", NULL, node);
}

void raiseFileException(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_BASE_TREE node)
{
    raiseCompilerException(recognizer, VC_FILE_EXCEPTION, "VC_FILE_EXCEPTION", "Fehler beim Lesen der Includedatei.",
                           NULL, node);
}

/* Looking one node ahead can move the stream: nodes of type 0 are consumed, not just passed over,
   because a match that succeeds on this answer consumes the node at the front, which must then be
   the one tested. For other distances the type is returned unadjusted, so a list root there still
   shows as 0. */
ANTLR3_UINT32 nilSkippingLA(pANTLR3_INT_STREAM stream, ANTLR3_INT32 i)
{
    pANTLR3_TREE_NODE_STREAM nodes = stream->super;
    pANTLR3_BASE_TREE node = nodes->_LT(nodes, i);
    if (i == 1) {
        while (node != NULL && veltNodeType(node) == 0) {
            stream->consume(stream);
            node = nodes->_LT(nodes, 1);
        }
    }
    return veltNodeType(node);
}

/* A tree is no token stream: the runtime's repair would insert or delete a node, and the node it
 * makes up for a missing one shares its token with the tree and rewrites that token's text. A
 * mismatch is reported and resynchronised instead, as for any other recognition error. */
static void *mismatchedNode(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_UINT32 expected, pANTLR3_BITSET_LIST follow)
{
    (void)follow;
    /* Constructing the exception also raises the state's error flag, which is how the calling rule
       learns of the mismatch; the NULL result alone does not tell it. */
    recognizer->exConstruct(recognizer);
    if (recognizer->state->exception != NULL)
        recognizer->state->exception->expecting = expected;
    return NULL;
}

/* Builds no exception of its own and repairs nothing; NULL only says that no substitute node
   exists. */
static void *mismatchedSet(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_BITSET_LIST follow)
{
    (void)recognizer;
    (void)follow;
    return NULL;
}

/* Recovery as the parser's: a deep nesting of errors (or a stopped run, whose rules all meet the
 * end of the nodes) is recovered from once on every level on the way out, and the runtime's union
 * of the follow sets held a compile of 5,000 nested conditions for tens of seconds. */
static void resynchronise(pANTLR3_BASE_RECOGNIZER recognizer)
{
    pANTLR3_INT_STREAM input = ((pANTLR3_TREE_PARSER)recognizer->super)->ctnstream->tnstream->istream;
    veltResynchronise(input, recognizer->state);
}

/* Adapts a class's own free operation to the callback form the hash table expects, so that freeing
   the table frees the classes entered in it. */
static void releaseKlasseEntry(void *klasse)
{
    Klasse *table = klasse;
    table->free(table);
}

/* Each step runs only if the one before it succeeded, so the single test of stringFactory at the
   end detects a failure anywhere in the chain. This needs klassen and stringFactory to be NULL on
   entry, since a skipped step leaves them untouched. */
int setupCompilerTables(pVeltCompiler ctx, pANTLR3_STRING_FACTORY inputStrings)
{
    pANTLR3_BASE_RECOGNIZER recognizer = recognizerOf(ctx);
    ctx->defaultKlasse = createKlasse(ctx->sourceFile, inputStrings, recognizer, ctx->raise, ctx->messages);
    if (ctx->defaultKlasse != NULL)
        ctx->klassen = antlr3HashTableNew(VELT_KLASSEN_BUCKETS);
    /* The default class gets key 0; the other classes are keyed by the address of their token in
       startKlasse. */
    if (ctx->klassen != NULL
        && ctx->klassen->putI(ctx->klassen, 0, ctx->defaultKlasse, releaseKlasseEntry) != ANTLR3_SUCCESS) {
        ctx->klassen->free(ctx->klassen);
        /* Marks that the table never took over the default class, so the clean-up below frees that
           class directly. */
        ctx->klassen = NULL;
    }
    if (ctx->klassen != NULL)
        ctx->stringFactory = antlr3StringFactoryNew(ANTLR3_ENC_UTF8);
    if (ctx->stringFactory == NULL) {
        /* Once the table exists it owns the default class and frees it too; freeing both here
           would release the class twice. */
        if (ctx->klassen != NULL)
            ctx->klassen->free(ctx->klassen);
        else if (ctx->defaultKlasse != NULL)
            ctx->defaultKlasse->free(ctx->defaultKlasse);
        veltReleaseParserMemo(recognizer);
        ctx->generatedFree(ctx);
        return 1;
    }
    /* The current class is reached through a pointer to this storage. Compilers of included files
       copy the pointer, not the class, and so see and change the same current class. */
    ctx->currentKlasseStorage = ctx->defaultKlasse;
    ctx->currentKlasseCell = &ctx->currentKlasseStorage;
    ctx->ownsTables = 1;
    return 0;
}

/* The memo goes first because it hangs on the recognizer, which generatedFree releases along with
   the context. Only the compiler that set up the tables frees them; one created with a parent has
   ownsTables at 0 and leaves them alone. */
void freeCompiler(pVeltCompiler ctx)
{
    veltReleaseParserMemo(recognizerOf(ctx));
    if (ctx->ownsTables == 1) {
        /* Classes are released before the string factory that startKlasse handed to them. */
        ctx->klassen->free(ctx->klassen);
        ctx->stringFactory->close(ctx->stringFactory);
    }
    ctx->generatedFree(ctx);
}

/* A parent has to outlive the compilers created from it, since they hold its tables and a pointer
   to its current-class cell. On failure the context is already freed when NULL is returned. */
pVeltCompiler createCompiler(pANTLR3_COMMON_TREE_NODE_STREAM nodes, MessageContext *messages,
                             SourceFileTable *sourceFileTable, SourceFileRecord *sourceFile,
                             ConstantTable *constantTable, TypeTable *typeManager, void *includeResolver,
                             pANTLR3_STRING_FACTORY inputStrings, pVeltCompiler parent)
{
    pVeltCompiler ctx = VeltCompilerNew(nodes);
    if (ctx == NULL)
        return NULL;
    ctx->pTreeParser->super = ctx;
    ctx->messages = messages;
    ctx->sourceFileTable = sourceFileTable;
    ctx->sourceFile = sourceFile;
    ctx->constantTable = constantTable;
    ctx->typeManager = typeManager;
    ctx->includeResolver = includeResolver;
    /* Must be set before setupCompilerTables, which passes it on to the default class. */
    ctx->raise = raiseCompilerException;
    /* Keeps the generated free operation before freeCompiler replaces it at the end; the failure
       paths below and freeCompiler itself both depend on it. */
    ctx->generatedFree = ctx->free;
    /* Changes the node stream passed in, not a copy, so other readers of that stream get the
       skipping look-ahead as well. */
    nodes->tnstream->istream->_LA = nilSkippingLA;
    pANTLR3_BASE_RECOGNIZER recognizer = recognizerOf(ctx);
    recognizer->recoverFromMismatchedToken = mismatchedNode;
    recognizer->recoverFromMismatchedSet = mismatchedSet;
    recognizer->recover = resynchronise;
    if (veltInstallParserMemo(recognizer) != 0) {
        ctx->generatedFree(ctx);
        return NULL;
    }
    if (parent != NULL) {
        ctx->defaultKlasse = parent->defaultKlasse;
        ctx->klassen = parent->klassen;
        ctx->currentKlasseCell = parent->currentKlasseCell;
        ctx->stringFactory = parent->stringFactory;
        ctx->ownsTables = 0;
        /* The outermost compiler keeps its initial depth and each include level adds one;
           compileInclude checks this against VELT_MAX_INCLUDE_DEPTH. */
        ctx->includeDepth = parent->includeDepth + 1;
    } else if (setupCompilerTables(ctx, inputStrings) != 0) {
        /* setupCompilerTables has released the context by now, so freeing it here would be a
           second free. */
        return NULL;
    }
    ctx->free = freeCompiler;
    return ctx;
}

/* Falls back to the default class when the cell is empty, as it is after startKlasse has failed.
   Declarations outside a class therefore land in the default class. */
Klasse *currentKlasse(pVeltCompiler ctx)
{
    Klasse *klasse = ctx->currentKlasseCell != NULL ? *ctx->currentKlasseCell : NULL;
    return klasse != NULL ? klasse : ctx->defaultKlasse;
}

Rumpf *currentRumpf(pVeltCompiler ctx)
{
    Klasse *klasse = currentKlasse(ctx);
    return klasse != NULL ? klasse->currentRumpf : NULL;
}

/* Returns true while backtracking, so that speculation does not look like a failed class. On
   success the table owns the new class. */
ANTLR3_BOOLEAN startKlasse(pVeltCompiler ctx, pANTLR3_BASE_TREE node)
{
    if (backtracking(ctx))
        return ANTLR3_TRUE;
    Klasse *klasse = createKlasse(ctx->sourceFile, ctx->stringFactory, recognizerOf(ctx), ctx->raise, ctx->messages);
    pANTLR3_COMMON_TOKEN token = node != NULL ? veltNodeToken(node) : NULL;
    /* The token's address serves as the key, which ties the entry to the place in the source and
       not to the class name. */
    if (klasse != NULL
        && ctx->klassen->putI(ctx->klassen, (ANTLR3_INTKEY)(uintptr_t)token, klasse, releaseKlasseEntry)
               == ANTLR3_SUCCESS) {
        *ctx->currentKlasseCell = klasse;
        return ANTLR3_TRUE;
    }
    /* The table did not take the class, so it is still owned here. Emptying the cell afterwards
       makes currentKlasse answer the default class until endKlasse restores the enclosing one. */
    if (klasse != NULL)
        klasse->free(klasse);
    *ctx->currentKlasseCell = NULL;
    return ANTLR3_FALSE;
}

void endKlasse(pVeltCompiler ctx, pANTLR3_BASE_TREE classTree, Klasse *enclosing)
{
    if (backtracking(ctx))
        return;
    Klasse *klasse = *ctx->currentKlasseCell;
    /* After a failed startKlasse the cell is NULL, and the default class has no class tree of its
       own; neither may receive this node. */
    if (klasse != NULL && klasse != ctx->defaultKlasse)
        klasse->classNode = classTree;
    *ctx->currentKlasseCell = enclosing != NULL ? enclosing : ctx->defaultKlasse;
}

/* Bodies do not nest: one is opened only while the class's default body is current. The caller
   keeps the result and hands it to endRumpf. */
Rumpf *beginRumpf(pVeltCompiler ctx, pANTLR3_BASE_TREE definition)
{
    Klasse *klasse = currentKlasse(ctx);
    if (backtracking(ctx) || klasse == NULL || klasse->currentRumpf != klasse->defaultRumpf)
        return NULL;
    klasse->addRumpf(klasse, definition, ctx->sourceFile);
    /* addRumpf reports nothing directly; a refusal shows in the current body still being the
       default one. */
    return klasse->currentRumpf != klasse->defaultRumpf ? klasse->currentRumpf : NULL;
}

/* Comparing with the opened body makes the call harmless where beginRumpf returned NULL, so a
   nested definition cannot close the body around it. */
void endRumpf(pVeltCompiler ctx, Rumpf *opened)
{
    Klasse *klasse = currentKlasse(ctx);
    if (backtracking(ctx) || klasse == NULL || opened == NULL || klasse->currentRumpf != opened)
        return;
    klasse->currentRumpf = klasse->defaultRumpf;
}

static pANTLR3_INT_STREAM nodeStream(pVeltCompiler ctx)
{
    return ctx->pTreeParser->ctnstream->tnstream->istream;
}

/* The resynchronisation after a refused body stops at the first node of its content that could
 * follow the body, such as its var section: the body's variables would go to the enclosing body
 * and its statements end the enclosing class or file, losing the bodies after it. */
ANTLR3_MARKER refusedRumpfEnd(pVeltCompiler ctx)
{
    /* The answer 0 also works as "nothing to skip", because no stream index lies below it in
       skipRefusedRumpf. */
    if (backtracking(ctx) || recognizerOf(ctx)->state->error != ANTLR3_TRUE)
        return 0;
    pANTLR3_TREE_NODE_STREAM nodes = ctx->pTreeParser->ctnstream->tnstream;
    ANTLR3_INT32 depth = 0;
    ANTLR3_INT32 k = 1;
    /* Walks the flattened tree, counting DOWN and UP nodes, until the definition's subtree closes.
       For ROOT DOWN A B UP the depth returns to 0 at k = 5. */
    for (;;) {
        pANTLR3_BASE_TREE node = nodes->_LT(nodes, k);
        ANTLR3_UINT32 type = node != NULL ? veltNodeType(node) : ANTLR3_TOKEN_EOF;
        if (type == ANTLR3_TOKEN_EOF)
            break;
        if (type == ANTLR3_TOKEN_DOWN)
            ++depth;
        else if (type == ANTLR3_TOKEN_UP)
            --depth;
        /* At k = 1 the depth is 0 as well, so the following node decides: without a DOWN the
           definition is a leaf and ends right there. */
        if (depth == 0 && (k > 1 || veltNodeType(nodes->_LT(nodes, 2)) != ANTLR3_TOKEN_DOWN))
            break;
        ++k;
    }
    /* The node at distance k has index + k - 1, so this is the index just behind the subtree. With
       the stream at 10 and k = 5, the last node is 14 and the answer 15. */
    return nodeStream(ctx)->index(nodeStream(ctx)) + k;
}

void skipRefusedRumpf(pVeltCompiler ctx, ANTLR3_MARKER end)
{
    pANTLR3_INT_STREAM stream = nodeStream(ctx);
    /* Only moves forward: if the resynchronisation already got past the end, nothing is consumed.
       The end-of-nodes test stops the loop when the subtree was cut short and the computed end
       lies beyond the last node. */
    while (!backtracking(ctx) && stream->index(stream) < end && stream->_LA(stream, 1) != ANTLR3_TOKEN_EOF)
        stream->consume(stream);
}

void addCurrentParameter(pVeltCompiler ctx, pANTLR3_BASE_TREE parameter)
{
    Rumpf *rumpf = currentRumpf(ctx);
    if (backtracking(ctx) || parameter == NULL || rumpf == NULL)
        return;
    rumpf->addParameter(rumpf, parameter);
}


pANTLR3_EXCEPTION veltLatestError(pVeltCompiler ctx)
{
    return recognizerOf(ctx)->state->exception;
}

/* Both tests are needed: the flag shows an error still pending, while a changed head of the
   exception chain shows one whose flag has been cleared since. */
ANTLR3_BOOLEAN veltNoErrorSince(pVeltCompiler ctx, pANTLR3_EXCEPTION latest)
{
    pANTLR3_RECOGNIZER_SHARED_STATE state = recognizerOf(ctx)->state;
    return state->error != ANTLR3_TRUE && state->exception == latest;
}

void defineType(pVeltCompiler ctx, pANTLR3_BASE_TREE node)
{
    TypeTable *types = ctx->typeManager;
    if (backtracking(ctx) || types == NULL || node == NULL || veltNodeType(node) != VLS_DEF)
        return;
    /* A non-zero outcome travels as an integer inside the exception's custom pointer; it is not an
       address and must not be dereferenced. */
    int outcome = types->defineType(types, node);
    if (outcome != 0)
        ctx->raise(recognizerOf(ctx), VC_SUBTREE_ABORT, "VC_SUBTREE_ABORT", NULL, (void *)(intptr_t)outcome,
                   veltNodeChild(node, 0));
}

/* Expects the name as child 0 and the type as child 1; a node with fewer children is ignored. A
   variable whose type is an inline structure also gets a type description of its own. */
void declareVariable(pVeltCompiler ctx, pANTLR3_BASE_TREE node)
{
    if (backtracking(ctx) || node == NULL || veltNodeType(node) != VLV_VARBES || veltNodeChildCount(node) <= 1)
        return;
    Rumpf *rumpf = currentRumpf(ctx);
    if (rumpf == NULL)
        return;
    /* Happens before the structure is laid out, so the variable remains declared even if the
       layout fails below. */
    rumpf->addVariable(rumpf, node);
    TypeTable *types = ctx->typeManager;
    pANTLR3_BASE_TREE structure = veltNodeChild(node, 1);
    if (types == NULL || veltNodeType(structure) != VLV_STRUKTURLISTE)
        return;
    VeltType *description = NULL;
    if (types->newType(types, &description) != 0)
        return;
    /* An inline structure has no type name, so the description is given an empty one. */
    description->name[0] = '\0';
    int outcome = types->layoutFields(types, structure, description, 1);
    /* On failure the description is neither entered under the variable nor linked to the node, so
       the structure's layout cannot be found half-finished through them. */
    if (outcome != 0) {
        ctx->raise(recognizerOf(ctx), VC_SUBTREE_ABORT, "VC_SUBTREE_ABORT", NULL, (void *)(intptr_t)outcome,
                   structure);
        return;
    }
    pANTLR3_BASE_TREE name = veltNodeChild(node, 0);
    description->line = (int32_t)veltNodeLine(name);
    /* The description can be found in two ways, by the variable's name within the body and through
       the structure node's u. The NULL release function leaves its ownership out of this table. */
    rumpf->structures->put(rumpf->structures, (void *)veltNodeText(name), description, NULL);
    structure->u = description;
}

void declareUnionMember(pVeltCompiler ctx, pANTLR3_BASE_TREE member)
{
    if (member != NULL && veltNodeType(member) == VL_MINUS_GROESSER && veltNodeChildCount(member) == 2)
        declareVariable(ctx, veltNodeChild(member, 0));
}

void defineConstantOf(pVeltCompiler ctx, pANTLR3_BASE_TREE definition)
{
    ConstantTable *constants = ctx->constantTable;
    if (backtracking(ctx) || constants == NULL || definition == NULL)
        return;
    constants->add(constants, definition, ctx->sourceFile);
}

/* Without a table, no path counts as known. */
int sourceFileKnown(SourceFileTable *table, const char *path)
{
    return table != NULL && table->contains(table, path);
}

/* Passed as isKnown, this switches off the test for repeated files in compileInclude, so an
   include goes on to findOrReadInclude even if its path is in the table. */
int neverKnown(SourceFileTable *table, const char *path)
{
    (void)table;
    (void)path;
    return 0;
}

int resolveIncludeByName(char *path, const char *name, void *handle)
{
    (void)handle;
    size_t length = strlen(name);
    path[0] = '\0';
    /* A name such as "lib/" denotes a folder and is skipped without an error. */
    if (length == 0 || name[length - 1] == '/')
        return VELT_INCLUDE_SKIP;
    /* A name of exactly VELT_NAME_SIZE characters would leave no room for the terminator. The 1 is
       none of the named results, and compileInclude turns it into a file exception. */
    if (length >= VELT_NAME_SIZE)
        return 1;
    memcpy(path, name, length + 1);
    return VELT_INCLUDE_RESOLVED;
}

ANTLR3_BOOLEAN isNumberLikeString(ANTLR3_UINT32 type)
{
    return type == VL_POS_INT_STRING_LITERAL || type == VL_NEG_INT_STRING_LITERAL || type == VL_POS_DEC_STRING_LITERAL
           || type == VL_NEG_DEC_STRING_LITERAL;
}

static int isStringLiteral(ANTLR3_UINT32 type)
{
    return isNumberLikeString(type) || type == VL_STRING_LITERAL;
}

/* Compiles the record of an include that has not been compiled; 0 for one compiled before. */
static int compileRecord(pVeltCompiler ctx, SourceFileRecord *record)
{
    if (record->compiler != NULL)
        return 0;
    /* Set up before and failed then: its error stands, and a second set-up would leak the first. */
    if (record->lexer != NULL)
        return VC_FILE_EXCEPTION;
    /* The caller distinguishes -1, other non-zero values and 0. */
    return record->compile(record, ctx->constantTable, ctx->typeManager, ctx->includeResolver);
}

/* Takes the name from the literal, resolves it to a path, finds or reads the record and compiles
   it. Problems with the name, the path or reading raise a file exception, a failed compile a
   compile exception; a skipped or already known include returns silently. */
void compileInclude(pVeltCompiler ctx, pANTLR3_BASE_TREE node, IncludeKnownCheck isKnown)
{
    if (backtracking(ctx) || node == NULL)
        return;
    /* Cleared first, so that an early return leaves no record on the node. */
    node->u = NULL;
    pANTLR3_BASE_TREE literal = veltNodeChild(node, 0);
    if (literal == NULL || !isStringLiteral(veltNodeType(literal)))
        return;
    const char *text = veltNodeText(literal);
    size_t length = strlen(text);
    /* Fewer than two characters cannot hold both quotes, and length - 2 would wrap around, as
       size_t is unsigned. */
    if (length < 2 || strchr(text, '\n') != NULL)
        return;
    pANTLR3_BASE_RECOGNIZER recognizer = recognizerOf(ctx);
    /* A longer name would be cut into the name of another file. */
    if (length - 2 >= VELT_INCLUDE_NAME_SIZE) {
        raiseFileException(recognizer, literal);
        return;
    }
    char name[VELT_INCLUDE_NAME_SIZE];
    /* Strips the quotes: for "abc" the length is 5, so 3 characters are copied from the second one
       on and the terminator goes to index 3. */
    memcpy(name, text + 1, length - 2);
    name[length - 2] = '\0';

    TypeTable *types = ctx->typeManager;
    /* The type table's current source takes precedence because it is switched during nested
       includes; the context's own file is the fallback. */
    SourceFileRecord *including = types != NULL && types->currentSource != NULL && *types->currentSource != NULL
                                      ? *types->currentSource
                                      : ctx->sourceFile;
    SourceFileTable *table = ctx->sourceFileTable;
    CompilerMessages *sink = table != NULL ? table->compilerMessages : NULL;
    /* Only a warning, the include is still processed. The name goes through "%s" so that a percent
       sign in it is not taken as a format. */
    if (strncmp(name, "ZW", 2) == 0 && sink != NULL)
        sink->warning(sink, node, including != NULL ? including->name : "",
                      including != NULL ? including->kindLetter : '?', VELT_MSG_INCLUDE_ZW, "%s", name);
    if (table == NULL)
        return;

    char path[VELT_NAME_SIZE] = "";
    VeltIncludeResolver resolve = table->resolveInclude != NULL ? table->resolveInclude : resolveIncludeByName;
    int resolved = resolve(path, name, ctx->includeResolver);
    /* Guarantees a terminated path whatever the resolver wrote. */
    path[VELT_NAME_SIZE - 1] = '\0';
    if (resolved == VELT_INCLUDE_SKIP || (resolved == VELT_INCLUDE_RESOLVED && path[0] == '\0'))
        return;
    if (resolved == VELT_INCLUDE_FAILED) {
        raiseCompileException(recognizer, literal);
        return;
    }
    if (resolved != VELT_INCLUDE_RESOLVED) {
        raiseFileException(recognizer, literal);
        return;
    }
    /* Tested before the depth limit, so a file that is already known is passed over even at the
       deepest level. */
    if (isKnown(table, path))
        return;
    /* A compiler at depth 63 may still include a file, one at depth 64 may not. */
    if (ctx->includeDepth >= VELT_MAX_INCLUDE_DEPTH) {
        raiseFileException(recognizer, literal);
        return;
    }

    SourceFileRecord *record = NULL;
    if (table->findOrReadInclude(table, types != NULL ? types->registryData : NULL,
                                 types != NULL ? types->registerText : NULL, &record, path, including)
            != 0
        || record == NULL) {
        raiseFileException(recognizer, literal);
        return;
    }
    /* Remembered because a compile can return 0 and yet have reported errors; the comparison at
       the end notices them. */
    uint32_t errorsBefore = sink != NULL ? sink->errorCount : 0;
    /* Set before compiling, so the node keeps its record even when the compile fails. */
    node->u = record;
    veltFormat(record->includeName, VELT_NAME_SIZE, "%s", name);
    /* While the included file compiles it is the type table's current source. The former one is
       put back before the outcome is examined, so the exceptions below are raised with the
       including file current again. */
    SourceFileRecord *saved = NULL;
    if (types != NULL && types->currentSource != NULL) {
        saved = *types->currentSource;
        *types->currentSource = record;
    }
    int outcome = compileRecord(ctx, record);
    if (types != NULL && types->currentSource != NULL)
        *types->currentSource = saved;
    /* For a record compiled earlier the outcome is 0 and the error count has not moved, so
       including it again raises nothing, even if its first compile reported errors. */
    if (outcome == -1)
        raiseCompileException(recognizer, literal);
    else if (outcome != 0)
        raiseFileException(recognizer, literal);
    else if (sink != NULL && sink->errorCount > errorsBefore)
        raiseCompileException(recognizer, literal);
}

/* The node's text is the token name, so type must be a valid index into tokenNames. Clearing u
   matters because jumps use it as their link to a label. */
static pANTLR3_BASE_TREE instruction(pVeltCompiler ctx, ANTLR3_UINT32 type)
{
    pANTLR3_BASE_TREE_ADAPTOR adaptor = ctx->pTreeParser->ctnstream->adaptor;
    pANTLR3_UINT8 *names = recognizerOf(ctx)->state->tokenNames;
    pANTLR3_BASE_TREE node = adaptor->createTypeText(adaptor, type, names[type]);
    if (node != NULL)
        node->u = NULL;
    return node;
}

pANTLR3_BASE_TREE newLabel(pVeltCompiler ctx, ANTLR3_UINT32 type)
{
    return backtracking(ctx) ? NULL : instruction(ctx, type);
}

/* The label must exist before the jump, since its address is stored here; emitPair keeps that
   order. */
pANTLR3_BASE_TREE jumpTo(pVeltCompiler ctx, ANTLR3_UINT32 type, pANTLR3_BASE_TREE label)
{
    if (backtracking(ctx))
        return NULL;
    pANTLR3_BASE_TREE jump = instruction(ctx, type);
    if (jump != NULL)
        jump->u = label;
    return jump;
}

static void emitPair(pVeltCompiler ctx, ANTLR3_UINT32 labelType, ANTLR3_UINT32 jumpType, pANTLR3_BASE_TREE *jump,
                     pANTLR3_BASE_TREE *label)
{
    *label = newLabel(ctx, labelType);
    *jump = jumpTo(ctx, jumpType, *label);
}

void emitLabelForwJumpBack(pVeltCompiler ctx, pANTLR3_BASE_TREE *jump, pANTLR3_BASE_TREE *label)
{
    emitPair(ctx, VCV_LABEL_FORW, VCV_JUMP_BACK, jump, label);
}

void emitLabelBackJumpForw(pVeltCompiler ctx, pANTLR3_BASE_TREE *jump, pANTLR3_BASE_TREE *label)
{
    emitPair(ctx, VCV_LABEL_BACK, VCV_JUMP_FORW, jump, label);
}

void emitLabelBackJumpIfNotForw(pVeltCompiler ctx, pANTLR3_BASE_TREE *jump, pANTLR3_BASE_TREE *label)
{
    emitPair(ctx, VCV_LABEL_BACK, VCV_JUMP_IFNOT_FORW, jump, label);
}

/* A switch passes no continue target, so a continue inside it finds the surrounding loop. For a
   switch in a loop the break stack holds two entries and the continue stack one. */
void pushLoopTargets(pVeltCompiler ctx, pANTLR3_BASE_TREE breakTarget, pANTLR3_BASE_TREE continueTarget)
{
    Rumpf *rumpf = currentRumpf(ctx);
    if (backtracking(ctx) || rumpf == NULL)
        return;
    rumpf->breakTargets->push(rumpf->breakTargets, breakTarget, NULL);
    if (continueTarget != NULL)
        rumpf->continueTargets->push(rumpf->continueTargets, continueTarget, NULL);
}

/* withContinue must match the push: true for a switch would remove the enclosing loop's continue
   target. */
void popLoopTargets(pVeltCompiler ctx, int withContinue)
{
    Rumpf *rumpf = currentRumpf(ctx);
    if (backtracking(ctx) || rumpf == NULL)
        return;
    if (withContinue && rumpf->continueTargets->size(rumpf->continueTargets) > 0)
        rumpf->continueTargets->pop(rumpf->continueTargets);
    if (rumpf->breakTargets->size(rumpf->breakTargets) > 0)
        rumpf->breakTargets->pop(rumpf->breakTargets);
}

pANTLR3_BASE_TREE breakJump(pVeltCompiler ctx, pANTLR3_BASE_TREE node)
{
    Rumpf *rumpf = currentRumpf(ctx);
    if (backtracking(ctx) || rumpf == NULL)
        return NULL;
    if (rumpf->breakTargets->size(rumpf->breakTargets) == 0) {
        ctx->raise(recognizerOf(ctx), VC_MISSING_LOOP_SWITCH_EXCEPTION, "VC_MISSING_LOOP_SWITCH_EXCEPTION",
                   "break ohne for- oder while-Schleife oder switch.", NULL, node);
        return NULL;
    }
    /* Peeks without popping, as several breaks may share a target. The jump is always a forward
       one. */
    return jumpTo(ctx, VCV_JUMP_FORW, rumpf->breakTargets->peek(rumpf->breakTargets));
}

pANTLR3_BASE_TREE continueJump(pVeltCompiler ctx, pANTLR3_BASE_TREE node)
{
    Rumpf *rumpf = currentRumpf(ctx);
    if (backtracking(ctx) || rumpf == NULL)
        return NULL;
    if (rumpf->continueTargets->size(rumpf->continueTargets) == 0) {
        ctx->raise(recognizerOf(ctx), VC_MISSING_LOOP_EXCEPTION, "VC_MISSING_LOOP_EXCEPTION",
                   "break ohne for- oder while-Schleife.", NULL, node);
        return NULL;
    }
    pANTLR3_BASE_TREE target = rumpf->continueTargets->peek(rumpf->continueTargets);
    /* The kind of label decides the direction: one of type VCV_LABEL_BACK is reached by a forward
       jump, another by a backward jump, matching the pairs that the emit functions create. */
    ANTLR3_UINT32 type = target != NULL && veltNodeType(target) == VCV_LABEL_BACK ? VCV_JUMP_FORW : VCV_JUMP_BACK;
    return jumpTo(ctx, type, target);
}
