/* The class tables of a compile: one Klasse per class definition plus the default one for
 * everything outside classes, each with the bodies (Rumpf) defined in it by name, and per body
 * its parameters, variables, structure descriptions and the labels that break and continue
 * jump to. Errors are raised through the compiler's recognizer, never thrown. */
#pragma once

#include "meldungen.h"

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SourceFileRecord;

/* Raises a compiler exception: recognizer, number, name, text, custom value, node. */
typedef void (*VeltRaise)(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_UINT32 number, const char *name,
                          const char *text, void *custom, pANTLR3_BASE_TREE node);

enum {
    VELT_RUMPF_NAME_MAX = 22,
    VELT_RUMPF_LIST_HINT = 13,
    VELT_RUMPF_BUCKETS = 13,
    VELT_RUMPF_STACK_HINT = 5,
    VELT_KLASSE_BUCKETS = 31
};

typedef struct Rumpf Rumpf;
typedef struct Klasse Klasse;

struct Rumpf {
    /* keeps parameter nodes of more than one child only */
    void (*addParameter)(Rumpf *rumpf, pANTLR3_BASE_TREE node);
    void (*addVariable)(Rumpf *rumpf, pANTLR3_BASE_TREE node);
    ANTLR3_UINT32 (*getLine)(Rumpf *rumpf);
    void (*free)(Rumpf *rumpf);
    pANTLR3_BASE_TREE definitionNode;   /* the parser's node; none for a default body */
    pANTLR3_STRING name;                /* the factory's; empty for a default body */
    struct SourceFileRecord *sourceFile;
    pANTLR3_VECTOR parameters;
    pANTLR3_VECTOR variables;
    pANTLR3_HASH_TABLE structures;      /* variable name -> VeltType, neither owned */
    pANTLR3_STACK breakTargets;         /* label nodes */
    pANTLR3_STACK continueTargets;
    pANTLR3_BASE_RECOGNIZER recognizer;
    VeltRaise raise;
    MessageContext *messages;
};

struct Klasse {
    /* records a body definition unless one is open; see klasse.c */
    void (*addRumpf)(Klasse *klasse, pANTLR3_BASE_TREE node, struct SourceFileRecord *sourceFile);
    /* frees the table with every body in it */
    void (*free)(Klasse *klasse);
    pANTLR3_STRING_FACTORY stringFactory;
    pANTLR3_BASE_TREE classNode;        /* the compiled class; none for the default table */
    struct SourceFileRecord *sourceFile;
    Rumpf *currentRumpf;                /* defaultRumpf outside body definitions */
    Rumpf *defaultRumpf;
    pANTLR3_HASH_TABLE rumpfe;          /* name -> Rumpf, owned; the keys are the names' characters */
    pANTLR3_BASE_RECOGNIZER recognizer;
    VeltRaise raise;
    MessageContext *messages;
};

/* None when memory runs out; a name over VELT_RUMPF_NAME_MAX characters is raised as
 * VP_NAME_LENGTH_EXCEPTION and the record is still made. */
Rumpf *createRumpf(pANTLR3_BASE_TREE node, struct SourceFileRecord *sourceFile, pANTLR3_STRING_FACTORY strings,
                   pANTLR3_BASE_RECOGNIZER recognizer, VeltRaise raise, MessageContext *messages);
/* None when memory runs out. */
Klasse *createKlasse(struct SourceFileRecord *sourceFile, pANTLR3_STRING_FACTORY strings,
                     pANTLR3_BASE_RECOGNIZER recognizer, VeltRaise raise, MessageContext *messages);

#ifdef __cplusplus
}
#endif
