#include "veltparseradaptor.h"

#include "veltparserpools.h"

#include <antlr3commontreeadaptor.h>

#include <pthread.h>
#include <stdlib.h>

/* The runtime keeps the functions of its common adaptor and tree factory to itself: they are
 * read once from an adaptor it made, which is then released. A new adaptor is a copy of that
 * model with its own factories. Where the model does not look as expected, the runtime makes
 * every adaptor itself. */
static ANTLR3_COMMON_TREE_ADAPTOR model;
static ANTLR3_ARBORETUM modelTrees;
static int modelUsable;
static int tokensKnowStrings; /* whether the model's token factory had the strings */
static pthread_once_t modelOnce = PTHREAD_ONCE_INIT;

static void readModel(void)
{
    pANTLR3_STRING_FACTORY strings = antlr3StringFactoryNew(ANTLR3_ENC_8BIT);
    pANTLR3_BASE_TREE_ADAPTOR made = strings != NULL ? ANTLR3_TREE_ADAPTORNew(strings) : NULL;
    if (made != NULL) {
        pANTLR3_COMMON_TREE_ADAPTOR common = made->super;
        pANTLR3_TOKEN_FACTORY tokens = made->tokenFactory;
        modelUsable = common != NULL && &common->baseAdaptor == made && made->strFactory == strings
                      && common->arboretum != NULL && tokens != NULL && tokens->input == NULL
                      && (tokens->unTruc.strFactory == NULL || tokens->unTruc.strFactory == strings)
                      && common->arboretum->unTruc.baseTree.strFactory == strings;
        if (modelUsable) {
            model = *common;
            modelTrees = *common->arboretum;
            tokensKnowStrings = tokens->unTruc.strFactory == strings;
        }
        made->free(made);
    }
    if (strings != NULL)
        strings->close(strings);
}

pANTLR3_BASE_TREE_ADAPTOR veltTreeAdaptorNew(pANTLR3_STRING_FACTORY strings)
{
    pthread_once(&modelOnce, readModel);
    if (!modelUsable)
        return ANTLR3_TREE_ADAPTORNew(strings);
    pANTLR3_COMMON_TREE_ADAPTOR common = malloc(sizeof *common);
    pANTLR3_ARBORETUM trees = veltPooledTreeFactoryNew(strings, &modelTrees);
    pANTLR3_TOKEN_FACTORY tokens = veltPooledTokenFactoryNew(NULL);
    if (common == NULL || trees == NULL || tokens == NULL) {
        free(common);
        if (trees != NULL)
            trees->close(trees);
        if (tokens != NULL)
            tokens->close(tokens);
        return NULL;
    }
    *common = model;
    /* the runtime leaves these two as malloc left them */
    common->super = NULL;
    common->baseAdaptor.debugger = NULL;
    common->baseAdaptor.super = common;
    common->baseAdaptor.strFactory = strings;
    common->baseAdaptor.tokenFactory = tokens;
    tokens->unTruc.strFactory = tokensKnowStrings ? strings : NULL;
    common->arboretum = trees;
    return &common->baseAdaptor;
}
