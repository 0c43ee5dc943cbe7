/*
 * Builds and releases a Klasse and the Rumpf objects it holds in a hash table by name.
 * createKlasse makes a default Rumpf without a definition node, and addRumpf adds one for each
 * accepted definition and makes it the current one. Once in the table, a Rumpf belongs to it and
 * is released with it, while nodes, names and the recognizer are borrowed. Errors go two ways:
 * raise reports them at a tree node, and the message context takes failures of memory and of the
 * runtime.
 */
#include "klasse.h"

#include "VeltLexer.h"
#include "hashtableiterator.h"
#include "veltfehlerberichte.h"
#include "veltg_compiler_meldungen.h"
#include "veltnodes.h"
#include "veltparserpools.h"
#include "veltstages.h"

#include <stdlib.h>
#include <string.h>

static const char moduleFile[] = "klasse.c";

/* The caller passes its own __LINE__, so that the message names the place that failed and not this
   helper. */
static void raiseSystem(Rumpf *rumpf, pANTLR3_BASE_TREE node, int sourceLine)
{
    rumpf->raise(rumpf->recognizer, VC_SYSTEM_EXCEPTION, "VC_SYSTEM_EXCEPTION", NULL, NULL, node);
    rumpf->messages->allocFailed(rumpf->messages, moduleFile, sourceLine);
}

static void addParameter(Rumpf *rumpf, pANTLR3_BASE_TREE node)
{
    /* A node with fewer than two children, or of another type than the two below, is passed over
       without a message. */
    if (node == NULL || veltNodeChildCount(node) <= 1)
        return;
    ANTLR3_UINT32 type = veltNodeType(node);
    if (type != VLV_RUMPF_PARAMETER_REFERENCE && type != VLV_RUMPF_PARAMETER_VALUE)
        return;
    /* The NULL is the free function: the vector holds the node but does not release it. */
    if (rumpf->parameters->add(rumpf->parameters, node, NULL) == 0)
        raiseSystem(rumpf, node, __LINE__);
}

static void addVariable(Rumpf *rumpf, pANTLR3_BASE_TREE node)
{
    if (rumpf->variables->add(rumpf->variables, node, NULL) == 0)
        raiseSystem(rumpf, node, __LINE__);
}

/* Prefers the line of the name, the definition's first child, to that of the definition node,
   whose token may carry no line of its own. Without a definition, as in the default Rumpf, the
   line is 0. */
static ANTLR3_UINT32 getLine(Rumpf *rumpf)
{
    pANTLR3_BASE_TREE node = rumpf->definitionNode;
    if (node == NULL)
        return 0;
    if (veltNodeType(node) == VLV_RUMPF_DEFINITION && veltNodeChildCount(node) > 0) {
        pANTLR3_BASE_TREE name = veltNodeChild(node, 0);
        return veltNodeLine(name);
    }
    return veltNodeLine(node);
}

/* Also clears up after a createRumpf that stopped halfway, so each member may still be NULL. The
   name is not freed here: it comes from the string factory. */
static void releaseRumpf(Rumpf *rumpf)
{
    if (rumpf == NULL)
        return;
    if (rumpf->parameters != NULL)
        rumpf->parameters->free(rumpf->parameters);
    if (rumpf->variables != NULL)
        rumpf->variables->free(rumpf->variables);
    releaseTableWithBorrowedKeys(rumpf->structures);
    if (rumpf->breakTargets != NULL)
        rumpf->breakTargets->free(rumpf->breakTargets);
    if (rumpf->continueTargets != NULL)
        rumpf->continueTargets->free(rumpf->continueTargets);
    free(rumpf);
}

/* Gives releaseRumpf the signature the hash table calls for when it frees an entry. */
static void releaseRumpfEntry(void *rumpf)
{
    releaseRumpf(rumpf);
}

Rumpf *createRumpf(pANTLR3_BASE_TREE node, struct SourceFileRecord *sourceFile, pANTLR3_STRING_FACTORY strings,
                   pANTLR3_BASE_RECOGNIZER recognizer, VeltRaise raise, MessageContext *messages)
{
    /* Zeroed memory matters: releaseRumpf tells by NULL which members were not made. */
    Rumpf *rumpf = calloc(1, sizeof *rumpf);
    if (rumpf == NULL)
        return NULL;
    rumpf->addParameter = addParameter;
    rumpf->addVariable = addVariable;
    rumpf->getLine = getLine;
    rumpf->free = releaseRumpf;
    rumpf->definitionNode = node;
    rumpf->sourceFile = sourceFile;
    rumpf->recognizer = recognizer;
    rumpf->raise = raise;
    rumpf->messages = messages;
    rumpf->parameters = antlr3VectorNew(VELT_RUMPF_LIST_HINT);
    rumpf->variables = antlr3VectorNew(VELT_RUMPF_LIST_HINT);
    rumpf->structures = antlr3HashTableNew(VELT_RUMPF_BUCKETS);
    rumpf->breakTargets = antlr3StackNew(VELT_RUMPF_STACK_HINT);
    rumpf->continueTargets = antlr3StackNew(VELT_RUMPF_STACK_HINT);
    if (rumpf->parameters == NULL || rumpf->variables == NULL || rumpf->structures == NULL
        || rumpf->breakTargets == NULL || rumpf->continueTargets == NULL) {
        releaseRumpf(rumpf);
        return NULL;
    }
    /* The table keeps the caller's key pointers, so the key texts have to live as long as their
       entries; releaseRumpf lets go of them before the table is freed. */
    rumpf->structures->doStrdup = ANTLR3_FALSE;
    rumpf->structures->allowDups = ANTLR3_FALSE;
    pANTLR3_BASE_TREE nameNode = node != NULL ? veltNodeChild(node, 0) : NULL;
    if (nameNode == NULL) {
        rumpf->name = strings->newStr8(strings, (pANTLR3_UINT8) "");
    } else {
        rumpf->name = strings->newStr8(strings, (pANTLR3_UINT8)veltNodeText(nameNode));
        /* A name that is too long is reported, but the Rumpf is still built. The limit travels as
           a number inside the pointer argument, not as an address. */
        if (rumpf->name != NULL && rumpf->name->len > VELT_RUMPF_NAME_MAX)
            raise(recognizer, VP_NAME_LENGTH_EXCEPTION, "VP_NAME_LENGTH_EXCEPTION", "Der Bezeichner ist zu lang.",
                  (void *)(intptr_t)VELT_RUMPF_NAME_MAX, nameNode);
        pANTLR3_COMMON_TOKEN token = veltNodeToken(node);
        if (token != NULL && token->getLine(token) == 0 && sourceFile != NULL) {
            /* the definition's token may be shared with other definitions */
            token = veltOwnToken(veltTreeAdaptor(sourceFile), node);
            if (token == NULL) {
                releaseRumpf(rumpf);
                return NULL;
            }
            token->setLine(token, veltNodeLine(nameNode));
            token->setCharPositionInLine(token, (ANTLR3_INT32)veltNodeCharPosition(nameNode));
        }
    }
    /* Checks both branches above at once; addRumpf and createKlasse use chars as the table key
       without a further look. */
    if (rumpf->name == NULL || rumpf->name->chars == NULL) {
        releaseRumpf(rumpf);
        return NULL;
    }
    return rumpf;
}

static void resetRumpf(Klasse *klasse)
{
    klasse->currentRumpf = klasse->defaultRumpf;
}

static void addRumpf(Klasse *klasse, pANTLR3_BASE_TREE node, struct SourceFileRecord *sourceFile)
{
    /* A definition met while another Rumpf is current is ignored, and so are the runtime's own
       node types 0 to 3. */
    if (klasse->currentRumpf != klasse->defaultRumpf || node == NULL || veltNodeType(node) < 4)
        return;
    Rumpf *rumpf = createRumpf(node, sourceFile, klasse->stringFactory, klasse->recognizer, klasse->raise,
                               klasse->messages);
    if (rumpf == NULL) {
        klasse->raise(klasse->recognizer, VC_SYSTEM_EXCEPTION, "VC_SYSTEM_EXCEPTION", NULL, NULL, node);
        klasse->messages->allocFailed(klasse->messages, moduleFile, __LINE__);
        resetRumpf(klasse);
        return;
    }
    /* From here on every failure has to call resetRumpf, or currentRumpf would point to a released
       Rumpf. */
    klasse->currentRumpf = rumpf;
    char *key = (char *)rumpf->name->chars;
    /* Looked up before the put so that the report can carry the Rumpf already there. The first
       definition of a name stays, and the second is released. */
    Rumpf *existing = klasse->rumpfe->get(klasse->rumpfe, key);
    if (existing != NULL) {
        klasse->raise(klasse->recognizer, VC_RUMPF_DOPPELT_EXCEPTION, "VC_RUMPF_DOPPELT_EXCEPTION", NULL, existing,
                      node);
        releaseRumpf(rumpf);
        resetRumpf(klasse);
        return;
    }
    ANTLR3_INT32 put = klasse->rumpfe->put(klasse->rumpfe, key, rumpf, releaseRumpfEntry);
    /* A failed put leaves the Rumpf with this function, which has to release it. After a
       successful one it belongs to the table and stays current. */
    if (klasse->messages->fromRuntimeCode(klasse->messages, put, moduleFile, __LINE__) != 0) {
        klasse->raise(klasse->recognizer, VC_SYSTEM_EXCEPTION, "VC_SYSTEM_EXCEPTION", NULL, NULL, node);
        releaseRumpf(rumpf);
        resetRumpf(klasse);
    }
}

static void releaseKlasse(Klasse *klasse)
{
    if (klasse == NULL)
        return;
    /* The table, once there, owns the default Rumpf as well; releasing that separately would free
       it twice. The other branch serves a createKlasse that failed before the table took it. */
    if (klasse->rumpfe != NULL)
        releaseTableWithBorrowedKeys(klasse->rumpfe);
    else
        releaseRumpf(klasse->defaultRumpf);
    free(klasse);
}

Klasse *createKlasse(struct SourceFileRecord *sourceFile, pANTLR3_STRING_FACTORY strings,
                     pANTLR3_BASE_RECOGNIZER recognizer, VeltRaise raise, MessageContext *messages)
{
    Klasse *klasse = calloc(1, sizeof *klasse);
    if (klasse == NULL)
        return NULL;
    klasse->addRumpf = addRumpf;
    klasse->free = releaseKlasse;
    klasse->stringFactory = strings;
    klasse->sourceFile = sourceFile;
    klasse->recognizer = recognizer;
    klasse->raise = raise;
    klasse->messages = messages;
    /* Made before the table, which takes it as its first entry under its own name. */
    klasse->defaultRumpf = createRumpf(NULL, sourceFile, strings, recognizer, raise, messages);
    if (klasse->defaultRumpf == NULL) {
        free(klasse);
        return NULL;
    }
    klasse->rumpfe = antlr3HashTableNew(VELT_KLASSE_BUCKETS);
    if (klasse->rumpfe == NULL) {
        releaseKlasse(klasse);
        return NULL;
    }
    klasse->rumpfe->doStrdup = ANTLR3_FALSE;
    klasse->rumpfe->allowDups = ANTLR3_FALSE;
    if (klasse->rumpfe->put(klasse->rumpfe, (char *)klasse->defaultRumpf->name->chars, klasse->defaultRumpf,
                            releaseRumpfEntry)
        != ANTLR3_SUCCESS) {
        releaseTableWithBorrowedKeys(klasse->rumpfe);
        /* The put failed, so the table did not take the default Rumpf. With the pointer cleared,
           releaseKlasse frees that Rumpf itself and leaves the freed table alone. */
        klasse->rumpfe = NULL;
        releaseKlasse(klasse);
        return NULL;
    }
    /* addRumpf accepts a definition while these two are equal, so a new Klasse has to start this
       way. */
    klasse->currentRumpf = klasse->defaultRumpf;
    return klasse;
}
