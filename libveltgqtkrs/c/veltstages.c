#include "veltstages.h"

#include "VeltLexer.h"

int veltSetupParserStage(SourceFileRecord *record)
{
    (void)record;
    return 0;
}

pANTLR3_BASE_TREE veltRunParserStage(SourceFileRecord *record)
{
    /* The first look ahead makes the stream read every token of the source. */
    pANTLR3_TOKEN_STREAM tokens = record->tokenStream->tstream;
    tokens->_LT(tokens, 1);
    record->lexedOnly = 1;
    return NULL;
}

pANTLR3_BASE_TREE_ADAPTOR veltTreeAdaptor(SourceFileRecord *record)
{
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
    if (record->lexer == NULL)
        return 0;
    return record->lexer->pLexer->rec->state->errorCount;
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
    (void)recognizer;
    return NULL;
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
    if (record->tokenStream != NULL) {
        record->tokenStream->free(record->tokenStream);
        record->tokenStream = NULL;
    }
    if (record->treeAdaptor != NULL) {
        record->treeAdaptor->free(record->treeAdaptor);
        record->treeAdaptor = NULL;
    }
}
