#include "veltstages.h"

#include "VeltLexer.h"
#include "VeltParser.h"
#include "veltfehlerberichte.h"
#include "veltparserhilfen.h"

int veltSetupParserStage(SourceFileRecord *record)
{
    record->parser = createParser(record->tokenStream, record, record->parentParser);
    if (record->parser == NULL) {
        record->tokenStream->free(record->tokenStream);
        record->tokenStream = NULL;
        return record->messages->allocFailed(record->messages, "veltstages.c", __LINE__);
    }
    record->parser->pParser->rec->displayRecognitionError = parserErrorDisplay;
    return 0;
}

pANTLR3_BASE_TREE veltRunParserStage(SourceFileRecord *record)
{
    pVeltParser parser = record->parser;
    if (parser == NULL)
        return NULL;
    switch (record->kind) {
    case VELT_KIND_QUERY:
        return parser->vp_abfrage(parser).tree;
    case VELT_KIND_SOURCE:
        return parser->vp_quelle(parser).tree;
    case VELT_KIND_INCLUDE:
        return parser->vp_include_datei(parser).tree;
    default:
        return NULL;
    }
}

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
    (void)record;
    (void)constants;
    (void)types;
    (void)userValue;
    return 0;
}

pANTLR3_BASE_TREE veltRunCompilerStage(SourceFileRecord *record)
{
    (void)record;
    return NULL;
}

ANTLR3_UINT32 veltCountedErrors(SourceFileRecord *record)
{
    ANTLR3_UINT32 count = 0;
    if (record->lexer != NULL)
        count += record->lexer->pLexer->rec->state->errorCount;
    if (record->parser != NULL)
        count += record->parser->pParser->rec->state->errorCount;
    return count;
}

void veltRaiseSystemException(SourceFileRecord *record, pANTLR3_BASE_TREE node)
{
    (void)record;
    (void)node;
}

int veltEarlierDefinition(void *custom, const char **name, SourceFileRecord **source, int *line)
{
    (void)custom;
    *name = "";
    *source = NULL;
    *line = 0;
    return 0;
}

SourceFileRecord *veltParserRecord(pANTLR3_BASE_RECOGNIZER recognizer)
{
    pANTLR3_PARSER parser = recognizer->super;
    pVeltParser ctx = parser != NULL ? parser->super : NULL;
    return ctx != NULL ? ctx->sourceFile : NULL;
}

SourceFileRecord *veltCompilerRecord(pANTLR3_BASE_RECOGNIZER recognizer)
{
    (void)recognizer;
    return NULL;
}

void veltReleaseStages(SourceFileRecord *record)
{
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
    if (record->tokenStream != NULL) {
        record->tokenStream->free(record->tokenStream);
        record->tokenStream = NULL;
    }
    if (record->treeAdaptor != NULL) {
        record->treeAdaptor->free(record->treeAdaptor);
        record->treeAdaptor = NULL;
    }
}
