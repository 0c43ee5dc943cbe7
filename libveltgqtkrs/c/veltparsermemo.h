/* The parser's memo while it backtracks: for a rule and the token it started at, the last
 * token it matched or that it failed there. It answers the same as the runtime's memo, which
 * keeps one bit trie per rule, from one open-addressed hash table that holds only what the
 * parser can still ask for: lookups of the tries took a large share of every parse, and their
 * nodes, never released before the end, most of its memory besides the tree. */
#pragma once

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the memo on the recognizer of a parser or tree parser (in its userp); -1 when
 * memory runs out. */
int veltInstallParserMemo(pANTLR3_BASE_RECOGNIZER recognizer);
void veltReleaseParserMemo(pANTLR3_BASE_RECOGNIZER recognizer);

/* Called by every syntactic predicate once it has marked its start: the start of an
 * outermost one is where the parser will be again at the earliest, so outcomes memoized for
 * earlier tokens may be dropped. */
void veltMemoPredicateStarts(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_MARKER start);

#ifdef __cplusplus
}
#endif
