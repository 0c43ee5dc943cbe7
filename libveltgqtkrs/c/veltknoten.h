/* Node types of the Velt syntax tree that the support library reads; they continue the
 * lexer's token numbers and are the parser's imaginary tokens of the same number. */
#pragma once

enum {
    VELT_NODE_FELD = 138,
    VELT_NODE_FELDZWCC_ALLOC = 139,
    VELT_NODE_FELDZWCC_FIX = 140,
    VELT_NODE_FELDBES = 141,
    VELT_NODE_FELDTEXTE = 143,
    VELT_NODE_RUMPF_PARAMETER_LISTE = 154,
    VELT_NODE_STRUKTURLISTE = 157,
    VELT_NODE_TYPDEKL = 158
};
