/*
 * Takes one source-file record through parsing and tree compiling, keeping what each stage makes
 * in the record itself. The parser stage needs the token stream, and the compiler stage needs the
 * tree node stream and the lexer, whose input supplies the strings. Each run function picks its
 * start rule by the record's kind and gives no tree for an unknown kind. Error counts are read
 * from the live recognizers, and veltReleaseStages takes everything down in dependency order.
 */
#include "veltstages.h"

#include "VeltCompiler.h"
#include "VeltLexer.h"
#include "VeltParser.h"
#include "veltcompilerhilfen.h"
#include "veltfehlerberichte.h"
#include "veltparserhilfen.h"
#include "velttokenstream.h"

int veltSetupParserStage(SourceFileRecord *record)
{
    record->parser = createParser(record->tokenStream, record, record->parentParser);
    if (record->parser == NULL) {
        /* No parser exists to take over the stream, so it is freed here; clearing the pointer
           keeps veltReleaseStages from freeing it again. */
        record->tokenStream->free(record->tokenStream);
        record->tokenStream = NULL;
        return record->messages->allocFailed(record->messages, "veltstages.c", __LINE__);
    }
    record->parser->pParser->rec->displayRecognitionError = parserErrorDisplay;
    return 0;
}

static VeltNode *parse(pVeltParser parser, int kind)
{
    switch (kind) {
    case VELT_KIND_QUERY:
        return (VeltNode *)parser->vp_abfrage(parser).tree;
    case VELT_KIND_SOURCE:
        return (VeltNode *)parser->vp_quelle(parser).tree;
    case VELT_KIND_INCLUDE:
        return (VeltNode *)parser->vp_include_datei(parser).tree;
    default:
        return NULL;
    }
}

VeltNode *veltRunParserStage(SourceFileRecord *record)
{
    pVeltParser parser = record->parser;
    if (parser == NULL)
        return NULL;
    VeltNode *tree = parse(parser, record->kind);
    /* the stream ends early when memory ran out */
    if (veltTokenStreamFailed(record->tokenStream))
        record->messages->allocFailed(record->messages, "veltstages.c", __LINE__);
    /* The tree is returned even after that report, so having a tree does not prove that the whole
       source was read. */
    return tree;
}

/* The parser's adaptor comes first. Without a parser one is made on first use from the lexer's
   input, so the lexer must exist then, and it is kept in the record for later calls and for
   veltReleaseStages. A failed attempt leaves the field null, so the next call tries again. */
pANTLR3_BASE_TREE_ADAPTOR veltTreeAdaptor(SourceFileRecord *record)
{
    if (record->parser != NULL)
        return record->parser->adaptor;
    if (record->treeAdaptor == NULL)
        record->treeAdaptor = ANTLR3_TREE_ADAPTORNew(record->lexer->pLexer->input->strFactory);
    return record->treeAdaptor;
}

int veltSetupCompilerStage(SourceFileRecord *record, ConstantTable *constants, struct TypeTable *types,
                           void *userValue)
{
    pANTLR3_STRING_FACTORY inputStrings = record->lexer->pLexer->input->strFactory;
    record->compiler = createCompiler(record->treeNodes, record->messages, record->table, record, constants, types,
                                      userValue, inputStrings, record->parentCompiler);
    /* On failure the tree node stream stays in the record, unlike the token stream in the parser
       stage; veltReleaseStages frees it. */
    if (record->compiler == NULL)
        return record->messages->allocFailed(record->messages, "veltstages.c", __LINE__);
    /* Also after the run was aborted, when it reports nothing more: the runtime's own display
     * would write every later error with its whole subtree to stderr, heedless of a stop. */
    record->compiler->pTreeParser->rec->displayRecognitionError = compilerErrorDisplay;
    return 0;
}

pANTLR3_BASE_TREE veltRunCompilerStage(SourceFileRecord *record)
{
    pVeltCompiler compiler = record->compiler;
    if (compiler == NULL)
        return NULL;
    switch (record->kind) {
    case VELT_KIND_QUERY:
        return compiler->vc_programm(compiler).tree;
    case VELT_KIND_SOURCE:
        return compiler->vc_klassenquelle(compiler).tree;
    case VELT_KIND_INCLUDE:
        return compiler->vc_includedatei(compiler).tree;
    default:
        return NULL;
    }
}

/* A recognizer that does not exist adds nothing: 2 lexer and 1 parser errors without a compiler
   give 3. After veltReleaseStages only the lexer's errors are left to count, so ask before it. */
ANTLR3_UINT32 veltCountedErrors(SourceFileRecord *record)
{
    ANTLR3_UINT32 count = 0;
    if (record->lexer != NULL)
        count += record->lexer->pLexer->rec->state->errorCount;
    if (record->parser != NULL)
        count += record->parser->pParser->rec->state->errorCount;
    return count + veltCompilerErrors(record);
}

ANTLR3_UINT32 veltCompilerErrors(SourceFileRecord *record)
{
    return record->compiler != NULL ? record->compiler->pTreeParser->rec->state->errorCount : 0;
}

void veltRaiseSystemException(SourceFileRecord *record, pANTLR3_BASE_TREE node)
{
    if (record == NULL || record->compiler == NULL)
        return;
    pVeltCompiler compiler = record->compiler;
    compiler->raise(compiler->pTreeParser->rec, VC_SYSTEM_EXCEPTION, "VC_SYSTEM_EXCEPTION", NULL, NULL, node);
}

int veltEarlierDefinition(void *custom, const char **name, SourceFileRecord **source, int *line)
{
    /* The pointer is taken as a Rumpf unchecked, so pass only the custom data of an exception that
       carries one. The outputs are set before the null test and are therefore defined even when 0
       is returned. */
    Rumpf *rumpf = custom;
    *name = "";
    *source = NULL;
    *line = 0;
    if (rumpf == NULL)
        return 0;
    if (rumpf->name != NULL && rumpf->name->chars != NULL)
        *name = (const char *)rumpf->name->chars;
    *source = rumpf->sourceFile;
    *line = (int)rumpf->getLine(rumpf);
    return 1;
}

SourceFileRecord *veltParserRecord(pANTLR3_BASE_RECOGNIZER recognizer)
{
    /* Two steps lead to the record: the recognizer's super is the runtime parser, and that one's
       super is the generated parser. Neither cast is checked, so a tree-compiler recognizer must
       go to veltCompilerRecord instead. */
    pANTLR3_PARSER parser = recognizer->super;
    pVeltParser ctx = parser != NULL ? parser->super : NULL;
    return ctx != NULL ? ctx->sourceFile : NULL;
}

SourceFileRecord *veltCompilerRecord(pANTLR3_BASE_RECOGNIZER recognizer)
{
    pANTLR3_TREE_PARSER parser = recognizer->super;
    pVeltCompiler ctx = parser != NULL ? parser->super : NULL;
    return ctx != NULL ? ctx->sourceFile : NULL;
}

/* Each pointer is cleared once its object is freed, so a second call does nothing. The lexer is
   left alone. */
void veltReleaseStages(SourceFileRecord *record)
{
    /* The result tree's nodes belong to the node stream and the parser: it goes first. */
    record->resultTree = NULL;
    /* The compiler was created over the tree node stream, so it goes before the stream. */
    if (record->compiler != NULL) {
        record->compiler->free(record->compiler);
        record->compiler = NULL;
    }
    if (record->treeNodes != NULL) {
        record->treeNodes->free(record->treeNodes);
        record->treeNodes = NULL;
    }
    if (record->parser != NULL) {
        /* The parser releases the token stream with itself. */
        record->parser->free(record->parser);
        record->parser = NULL;
        record->tokenStream = NULL;
    }
    /* Reached with a stream only when no parser was set up to own it. */
    if (record->tokenStream != NULL) {
        record->tokenStream->free(record->tokenStream);
        record->tokenStream = NULL;
    }
    /* Holds only an adaptor made by veltTreeAdaptor; the parser's own is never stored here. */
    if (record->treeAdaptor != NULL) {
        record->treeAdaptor->free(record->treeAdaptor);
        record->treeAdaptor = NULL;
    }
}
