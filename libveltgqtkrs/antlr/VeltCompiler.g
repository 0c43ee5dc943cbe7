/* The Velt tree compiler. It walks the parser's syntax tree of one source file, checks what
 * only the whole tree shows (break and continue outside loops, body names twice or too long,
 * includes that cannot be read or compiled), records classes and bodies in the class tables,
 * hands declarations to the constant and type tables and compiles includes nested. Its output
 * is the instruction tree: declarations are copied, statements become line markers, labels
 * and jumps (a jump's user pointer is its label), expressions stay operator trees.
 *
 * Work done at the start or end of a rule never happens while a syntactic predicate probes
 * the input. What must happen on every path (the pops of the loop stacks, the end of a body
 * or class) stands in the rule's finally block: an after-action runs only without error.
 * A declaration goes to its table only when no error came up anywhere in it: its parts
 * recover from their own errors, so the rule itself no longer sees them.
 *
 * What a rule made of a subtree while a predicate tried it is remembered, as in the parser:
 * fields nested in indexes are each tried by two predicates that hold the fields inside them,
 * which without the memo takes time exponential in the nesting.
 */
tree grammar VeltCompiler;

options {
    language = C;
    output = AST;
    ASTLabelType = pANTLR3_BASE_TREE;
    tokenVocab = Velt;
    memoize = true;
}

tokens {
    VCV_CONST_VALUE; VCV_DUP1; VCV_DUP2; VCV_INKREMENT; VCV_JUMP_BACK; VCV_JUMP_FORW; VCV_JUMP_IFNOT_FORW;
    VCV_LABEL_BACK; VCV_LABEL_FORW; VCV_LINE; VCV_POP1; VCV_POP2; VCV_SWITCH_ODER; VLS_ZWISCHEN;
}

@includes {
#define _empty NULL
/* The tool's code for tree parsers memoizes with this macro but does not define it. */
#define MEMOIZE(ri, si) RECOGNIZER->memoize(RECOGNIZER, ri, si)
#include "veltcompilerhilfen.h"
}

@context {
    MessageContext *messages;
    struct SourceFileTable *sourceFileTable;
    struct SourceFileRecord *sourceFile;
    struct TypeTable *typeManager;
    struct ConstantTable *constantTable;
    /* the caller's include resolver data, passed on unchanged */
    void *includeResolver;
    /* names the bodies of every class but the default one; shared with include compilers */
    pANTLR3_STRING_FACTORY stringFactory;
    /* 1: this compiler made klassen and stringFactory; 0: they are the including compiler's */
    ANTLR3_UINT32 ownsTables;
    struct Klasse *defaultKlasse;
    struct Klasse *currentKlasseStorage;
    /* currentKlasseStorage, or the including compiler's cell */
    struct Klasse **currentKlasseCell;
    pANTLR3_HASH_TABLE klassen;
    /* 0 for the compiler of the main file, one more for each include level */
    ANTLR3_UINT32 includeDepth;
    VeltRaise raise;
    /* the release the generated factory installs; freeCompiler calls it last */
    void (*generatedFree)(struct VeltCompiler_Ctx_struct *ctx);
}

/* ---- program structure and classes ---- */

vc_programm
    : vc_rumpf_or_dekl+ EOF!
    ;

vc_klassenquelle
    : vc_ddname? ( vc_rumpf_dekl_or_varparam | vc_class_or_group )* EOF!
    ;

vc_ddname
    : ^(VLS_DDNAME vc_ddname_zuweisung+)
    ;

vc_ddname_zuweisung
    : ^(VL_ZUWEISUNG vc_satzbezeichner vc_satzbezeichner)
    ;

vc_class_or_group
    : vc_class
    | vc_classgroup
    ;

vc_class
@init { Klasse *enclosing = currentKlasse(ctx); }
    : {startKlasse(ctx, LT(1))}?
      ^(VLS_CLASS vc_bezeichner vc_opt_class_code vc_opt_class_name ^(VLV_BLOCK vc_rumpf_or_dekl*))
    ;
    finally {
        endKlasse(ctx, retval.tree, enclosing);
    }

vc_classgroup
    : ^(VLS_CLASSGROUP ^(VL_KLAUF vc_bezeichner vc_pos_int_or_const vc_pos_int_or_const)
        ^(VL_GKLAUF vc_class_or_group*))
    ;

vc_opt_class_code
    : vc_pos_int_or_const
    | VLV_NULL
    ;

vc_opt_class_name
    : vc_string_literal
    | vc_feld
    | VLV_NULL
    ;

vc_rumpf_dekl_or_varparam
    : vc_rumpf_or_dekl
    | vc_varparam
    ;

vc_rumpf_or_dekl
    : vc_deklaration
    | vc_rumpf
    | vc_atexit
    | vc_include
    | vc_import
    ;

vc_deklaration
    : vc_typdefinition
    | vc_var_bereich
    | vc_union_bereich
    | vc_const_dekl
    ;

vc_atexit
    : ^(VLS_ATEXIT vc_bezeichner)
    ;

/* ---- includes and function bodies ---- */

vc_includedatei
    : vc_import_inhalt -> ^(VLV_BLOCK vc_import_inhalt?)
    ;

vc_import_inhalt
    : ( vc_rumpf_or_dekl | vc_class_or_group | vc_anweisung )* EOF!
    ;

vc_import
@after { compileInclude(ctx, retval.tree, neverKnown); }
    : ^(VLS_IMPORT vc_string_literal)
    ;

vc_include
@after { compileInclude(ctx, retval.tree, sourceFileKnown); }
    : ^(VLS_INCLUDE vc_string_literal)
    ;

vc_rumpf
@init {
    Rumpf *opened = beginRumpf(ctx, LT(1));
    ANTLR3_MARKER refusedEnd = refusedRumpfEnd(ctx);
}
    : ^(VLV_RUMPF_DEFINITION ( VLS_HEADER | VLS_INIT | VLS_MAIN | VLS_PREPARE | vc_bezeichner )
        vc_rumpf_parameter_liste vc_rumpf_block)
    ;
    finally {
        skipRefusedRumpf(ctx, refusedEnd);
        endRumpf(ctx, opened);
    }

vc_rumpf_parameter_liste
    : ^(VLV_RUMPF_PARAMETER_LISTE vc_rumpf_parameter*)
    ;

vc_rumpf_parameter
@after { addCurrentParameter(ctx, retval.tree); }
    : vc_parameter_beschreibung
    ;

vc_rumpf_block
    : ^(VLV_BLOCK vc_rumpfinhalt) VL_GKLZU -> ^(VLV_BLOCK vc_rumpfinhalt? ^(VCV_LINE VL_GKLZU))
    ;

vc_rumpfinhalt
    : vc_var_bereich vc_union_bereich vc_anweisung_or_import* vc_return
    ;

vc_return
    : ^(VLS_RETURN vc_ausdruck?)
    ;

/* ---- declarations ---- */

vc_const_dekl
@init { pANTLR3_EXCEPTION errorsAtStart = veltLatestError(ctx); }
@after { if (veltNoErrorSince(ctx, errorsAtStart)) defineConstantOf(ctx, retval.tree); }
    : ^(VLS_CONST vc_bezeichner vc_literal)
    ;

vc_typdefinition
@init { pANTLR3_EXCEPTION errorsAtStart = veltLatestError(ctx); }
@after { if (veltNoErrorSince(ctx, errorsAtStart)) defineType(ctx, retval.tree); }
    : ^(VLS_DEF vc_bezeichner vc_strukturbeschreibung)
    ;

vc_strukturbeschreibung
    : vc_strukturliste
    ;

vc_strukturliste
    : ^(VLV_STRUKTURLISTE vc_typdekl_oder_feldunion+)
    ;

vc_typdekl_oder_feldunion
    : vc_typdekl
    | vc_feldunion
    ;

vc_typdekl
    : ^(VLV_TYPDEKL vc_bezeichner vc_feldbeschreibung vc_tabelle_fix?)
    | ^(VLV_TYPDEKL vc_function_ptr)
    | ^(VLV_TYPDEKL vc_bezeichner vc_strukturbeschreibung vc_tabelle_fix?)
    | ^(VLV_TYPDEKL vc_satzbezeichner vc_satzbezeichner vc_tabelle_fix?)
    ;

/* The parser makes a union of any number of alternatives, and the type table lays out each. */
vc_feldunion
    : ^(VLV_FELDUNION vc_strukturliste+)
    ;

/* The parser writes a format with lengths as FELDZWCC_FIX and one with only a type and a
 * comma as FELDZWCC_ALLOC; both shapes are accepted under either root. */
vc_feldbeschreibung
    : ^(VLV_FELDBES vc_zwcc_feld vc_feldtexte?)
    ;

vc_zwcc_feld
    : ^(VLV_FELDZWCC_FIX vc_zwcc_typ
        ( vc_pos_int_or_const ( vc_pos_int_or_const ( vc_zwcc_typ vc_pos_int_or_const vc_pos_int_or_const )? )? )?)
    | ^(VLV_FELDZWCC_ALLOC vc_zwcc_typ
        ( vc_pos_int_or_const ( vc_pos_int_or_const ( vc_zwcc_typ vc_pos_int_or_const vc_pos_int_or_const )? )? )?)
    ;

vc_zwcc_typ
    : VL_EINZELBUCHSTABE
    | VL_POS_INT_LITERAL
    ;

vc_feldtexte
    : ^(VLV_FELDTEXTE vc_string_literal vc_string_literal)
    ;

vc_function_ptr
    : vc_bezeichner vc_fptr_parameter_liste vc_tabelle_fix?
    ;

vc_fptr_parameter_liste
    : ^(VLV_RUMPF_PARAMETER_LISTE vc_parameter_beschreibung*)
    ;

vc_parameter_beschreibung
    : ^(VLV_RUMPF_PARAMETER_REFERENCE vc_bezeichner vc_feldbeschreibung vc_tabelle_fix?)
    | ^(VLV_RUMPF_PARAMETER_REFERENCE vc_function_ptr)
    | ^(VLV_RUMPF_PARAMETER_REFERENCE vc_satzbezeichner vc_satzbezeichner vc_tabelle_fix_or_dyn?)
    | ^(VLV_RUMPF_PARAMETER_VALUE vc_bezeichner vc_feldbeschreibung vc_tabelle_fix?)
    | ^(VLV_RUMPF_PARAMETER_VALUE vc_function_ptr)
    | ^(VLV_RUMPF_PARAMETER_VALUE vc_satzbezeichner vc_satzbezeichner vc_tabelle_fix_or_dyn?)
    ;

vc_var_bereich
    : ^(VLS_VAR vc_variablendekl*)
    ;

vc_variablendekl
@init { pANTLR3_EXCEPTION errorsAtStart = veltLatestError(ctx); }
@after { if (veltNoErrorSince(ctx, errorsAtStart)) declareVariable(ctx, retval.tree); }
    : ^(VLV_VARBES vc_bezeichner vc_feldbeschreibung vc_tabelle_fix?)
    | ^(VLV_VARBES vc_function_ptr)
    | ^(VLV_VARBES vc_bezeichner vc_strukturbeschreibung vc_tabelle_fix_or_dyn?)
    | ^(VLV_VARBES vc_satzbezeichner vc_satzbezeichner vc_tabelle_fix_or_dyn?)
    ;

vc_union_bereich
    : ^(VLS_UNION vc_varunion*)
    ;

vc_varunion
@init { pANTLR3_EXCEPTION errorsAtStart = veltLatestError(ctx); }
@after { if (veltNoErrorSince(ctx, errorsAtStart)) declareUnionMember(ctx, retval.tree); }
    : ^(VL_MINUS_GROESSER vc_varunion_dekl ^(VLV_FELD vc_feld_teil_noindex+))
    ;

vc_varunion_dekl
    : ^(VLV_VARBES vc_bezeichner vc_feldbeschreibung vc_tabelle_fix?)
    | ^(VLV_VARBES vc_bezeichner vc_strukturbeschreibung vc_tabelle_fix?)
    | ^(VLV_VARBES vc_satzbezeichner vc_satzbezeichner vc_tabelle_fix?)
    ;

vc_varparam
    : ^(VLS_VARPARAM vc_varparam_zuweisung+)
    ;

vc_varparam_zuweisung
@init { pANTLR3_EXCEPTION errorsAtStart = veltLatestError(ctx); }
@after { if (veltNoErrorSince(ctx, errorsAtStart)) declareVariable(ctx, retval.tree); }
    : ^(VLV_VARBES vc_satzbezeichner vc_satzbezeichner)
    ;

vc_tabelle_fix
    : ^(VLV_INDEX_FIX vc_pos_int_or_const ( vc_pos_int_or_const vc_pos_int_or_const? )?)
    ;

vc_tabelle_fix_or_dyn
    : vc_tabelle_fix
    | VLV_INDEX_ALLOC
    ;

vc_pos_int_or_const
    : vc_bezeichner
    | VL_POS_INT_LITERAL
    ;

/* ---- statements and control flow ---- */

vc_block
    : ^(VLV_BLOCK ( s+=vc_anweisung_or_import )* ( r=vc_return )?) -> $s* $r?
    ;

vc_anweisung_or_import
    : vc_anweisung
    | vc_import
    ;

vc_anweisung
    : vc_kontrollstruktur
    | vc_sprung
    | vc_modus
    | vc_funktion -> vc_funktion VCV_POP1
    | vc_zuweisung
    ;

vc_kontrollstruktur
    : vc_if
    | vc_while
    | vc_for
    | vc_switch
    ;

vc_sprung
    : VLS_CANCEL
    | vc_break
    | vc_continue
    ;

vc_if
@init {
    pANTLR3_BASE_TREE jumpElse = NULL, labelElse = NULL, jumpEnd = NULL, labelEnd = NULL;
    emitLabelBackJumpIfNotForw(ctx, &jumpElse, &labelElse);
    emitLabelBackJumpForw(ctx, &jumpEnd, &labelEnd);
}
    : ^(VLS_IF vc_vergleich t=vc_block e=vc_block)
      -> vc_vergleich {jumpElse} $t? {jumpEnd} {labelElse} $e? {labelEnd}
    ;

vc_while
@init {
    pANTLR3_BASE_TREE labelStart = NULL, jumpBack = NULL, labelExit = NULL, jumpExit = NULL;
    emitLabelForwJumpBack(ctx, &jumpBack, &labelStart);
    emitLabelBackJumpIfNotForw(ctx, &jumpExit, &labelExit);
    pushLoopTargets(ctx, labelExit, labelStart);
}
    : ^(VLS_WHILE vc_vergleich vc_block) -> {labelStart} vc_vergleich {jumpExit} vc_block? {jumpBack} {labelExit}
    ;
    finally {
        popLoopTargets(ctx, 1);
    }

vc_for
@init {
    pANTLR3_BASE_TREE labelHead = NULL, jumpBack = NULL, labelStep = NULL, labelExit = NULL, jumpExit = NULL;
    emitLabelForwJumpBack(ctx, &jumpBack, &labelHead);
    labelStep = newLabel(ctx, VCV_LABEL_BACK);
    emitLabelBackJumpIfNotForw(ctx, &jumpExit, &labelExit);
    pushLoopTargets(ctx, labelExit, labelStep);
}
    : ^(VLV_FOR_OHNE_INC v=vc_bezeichner a=vc_num_ausdruck b=vc_num_ausdruck vc_block)
      -> ^(VL_ZUWEISUNG $v $a) {labelHead} ^(VL_KLEINER_GLEICH $v $b) {jumpExit} vc_block? {labelStep}
         ^(VCV_INKREMENT $v) {jumpBack} {labelExit}
    | ^(VLV_FOR_MIT_INC v=vc_bezeichner a=vc_num_ausdruck b=vc_num_ausdruck s=VL_POS_INT_LITERAL vc_block)
      -> ^(VL_ZUWEISUNG $v $a) {labelHead} ^(VL_KLEINER_GLEICH $v $b) {jumpExit} vc_block? {labelStep}
         ^(VL_ZUWEISUNG $v ^(VL_PLUS $v $s)) {jumpBack} {labelExit}
    | ^(VLV_FOR_MIT_DEC v=vc_bezeichner a=vc_num_ausdruck b=vc_num_ausdruck s=VL_POS_INT_LITERAL vc_block)
      -> ^(VL_ZUWEISUNG $v $a) {labelHead} ^(VL_GROESSER_GLEICH $v $b) {jumpExit} vc_block? {labelStep}
         ^(VL_ZUWEISUNG $v ^(VL_MINUS $v $s)) {jumpBack} {labelExit}
    ;
    finally {
        popLoopTargets(ctx, 1);
    }

vc_break
@init { pANTLR3_BASE_TREE jump = breakJump(ctx, LT(1)); }
    : VLS_BREAK -> ^(VCV_LINE VLS_BREAK) {jump}
    ;

vc_continue
@init { pANTLR3_BASE_TREE jump = continueJump(ctx, LT(1)); }
    : VLS_CONTINUE -> ^(VCV_LINE VLS_CONTINUE) {jump}
    ;

vc_switch
@init {
    pANTLR3_BASE_TREE labelExit = newLabel(ctx, VCV_LABEL_BACK);
    pushLoopTargets(ctx, labelExit, NULL);
}
    : ^(VLS_SWITCH vc_ausdruck ( c+=vc_case_block[labelExit] )+ vc_opt_default_block)
      -> ^(VCV_LINE VLS_SWITCH) vc_ausdruck? $c+ vc_opt_default_block? {labelExit}
    ;
    finally {
        popLoopTargets(ctx, 0);
    }

vc_case_block[pANTLR3_BASE_TREE labelExit]
@init {
    pANTLR3_BASE_TREE jumpNext = NULL, labelNext = NULL;
    emitLabelBackJumpIfNotForw(ctx, &jumpNext, &labelNext);
    pANTLR3_BASE_TREE jumpExit = jumpTo(ctx, VCV_JUMP_FORW, $labelExit);
}
    : ^(VLS_CASE first=vc_literal_or_const ( more+=vc_switch_konst )* vc_block)
      -> ^(VCV_LINE VLS_CASE) ^(VL_GLEICH VCV_DUP1 $first) $more* {jumpNext} VCV_POP1 vc_block? {jumpExit}
         {labelNext}
    ;

vc_switch_konst
    : vc_literal_or_const -> ^(VL_GLEICH VCV_DUP2 vc_literal_or_const) VCV_SWITCH_ODER
    ;

vc_opt_default_block
    : ^(VLS_DEFAULT vc_block) -> ^(VCV_LINE VLS_DEFAULT) VCV_POP1 vc_block?
    | -> VCV_POP1
    ;

/* ---- expressions, operands and calls ---- */

/* Only a number-like string literal can begin both a numeric and a string expression; the
 * syntactic predicate is tried for it alone, the other numeric starts are numeric at once. */
vc_ausdruck
options { k = 1; }
    : vc_konkat_ausdruck
    | {!isNumberLikeString(LA(1))}?=> vc_num_ausdruck
    | ( vc_num_ausdruck )=> vc_num_ausdruck
    | vc_string_ausdruck
    ;

vc_vergleich
    : ^(VL_LOG_NICHT vc_vergleich)
    | ^(( VL_GLEICH | VL_GROESSER | VL_GROESSER_GLEICH | VL_KLEINER | VL_KLEINER_GLEICH | VL_UNGLEICH )
        vc_ausdruck vc_ausdruck)
    | vc_in
    | ^(( VL_GLEICH_STERN | VL_KLEINER_GROESSER ) vc_konkat_operand vc_konkat_operand)
    | ^(( VL_LOG_ODER | VL_LOG_UND ) vc_vergleich vc_vergleich)
    ;

vc_in
    : ^(VLS_IN vc_ausdruck vc_ausdruck vc_ausdruck+)
    ;

vc_num_ausdruck
    : ^(( VL_BIT_ODER | VL_BIT_SHIFT_LINKS | VL_BIT_SHIFT_RECHTS | VL_BIT_UND | VL_BIT_XOR | VL_MINUS | VL_PLUS
        | VL_PROZENT | VL_SCHRAEGER | VL_STERN ) vc_num_ausdruck vc_num_ausdruck)
    | vc_unaer_ausdruck
    ;

/* The parser drops parentheses, so the operand of a unary operator may be any numeric
 * expression: -(a + b) arrives as ^(VLV_UNARY_MINUS ^(VL_PLUS a b)). */
vc_unaer_ausdruck
    : ^(( VL_BIT_NICHT | VL_LOG_NICHT | VLV_UNARY_MINUS ) vc_num_ausdruck)
    | vc_faktor
    ;

vc_faktor
    : vc_num_literal
    | vc_funktion
    | vc_feld
    ;

vc_konkat_ausdruck
    : ^(( VL_KONKAT_FELD | VL_KONKAT_MIT | VL_KONKAT_OHNE ) ( vc_funktion | vc_feld | vc_literal ) vc_konkat_operand)
    ;

vc_konkat_operand
    : ^(( VL_KONKAT_FELD | VL_KONKAT_MIT | VL_KONKAT_OHNE ) ( vc_funktion | vc_feld | vc_literal ) vc_konkat_operand)
    | vc_feld
    | vc_literal
    | vc_funktion
    ;

vc_feld
options { k = 1; }
    : ( ^(VLV_FELD vc_feld_teil vc_feld_teil+) )=> ^(VLV_FELD vc_feld_teil vc_feld_teil+)
    | ( ^(VLV_FELD ^(VLV_FELDTEIL vc_satzbezeichner vc_num_ausdruck+)) )=>
      ^(VLV_FELD ^(VLV_FELDTEIL vc_satzbezeichner vc_num_ausdruck+))
    | ^(VLV_FELD ^(VLV_FELDTEIL vc_satzbezeichner)) -> vc_satzbezeichner
    ;

vc_feld_teil
    : vc_feld_teil_noindex
    | ^(VLV_FELDTEIL vc_satzbezeichner vc_num_ausdruck+)
    ;

vc_feld_teil_noindex
    : ^(VLV_FELDTEIL vc_satzbezeichner)
    ;

vc_funktion
    : ^(( VLS_ACOS | VLS_ASIN | VLS_ATAN | VLS_COS | VLS_COSH | VLS_EXP | VLS_FABS | VLS_FLOOR | VLS_LN | VLS_LOG10
        | VLS_SIN | VLS_SINH | VLS_SQRT | VLS_TAN | VLS_TANH ) vc_num_ausdruck)
    | ^(( VLS_ATAN2 | VLS_FMAX | VLS_FMIN | VLS_FMOD | VLS_FRAC | VLS_POW | VLS_ROUND | VLS_TRUNC )
        vc_num_ausdruck vc_num_ausdruck)
    | ^(VLV_CEIL2 vc_num_ausdruck vc_num_ausdruck)
    | ^(VLV_CEIL1 vc_num_ausdruck)
    | vc_aufruf
    ;

vc_aufruf
    : ^(VLV_AUFRUF vc_feld vc_ausdruck*)
    ;

vc_zuweisung
    : ^(( VLS_NOROUND | VL_ZUWEISUNG ) ( vc_feld | vc_satzbezeichner ) vc_ausdruck)
    ;

vc_modus
    : VLS_DEG
    | VLS_NOTRANS
    | VLS_RAD
    | VLS_TRANS
    ;

vc_string_ausdruck
    : vc_string_literal
    | VL_HEX_STRING_LITERAL
    | VL_ZWCC_STRING_LITERAL
    ;

/* ---- literals and names ---- */

vc_literal_or_const
    : vc_literal
    | vc_bezeichner -> ^(VCV_CONST_VALUE vc_bezeichner)
    ;

vc_literal
options { k = 1; }
    : ( vc_num_literal )=> vc_num_literal
    | vc_string_ausdruck
    ;

vc_num_literal
    : VL_POS_INT_LITERAL
    | VL_POS_INT_STRING_LITERAL
    | VL_NEG_INT_STRING_LITERAL
    | VL_POS_DEC_LITERAL
    | VL_POS_DEC_STRING_LITERAL
    | VL_NEG_DEC_STRING_LITERAL
    | VL_HEX_INT_LITERAL
    | VL_ZWCC_DEC_LITERAL
    | ^(VLV_MINUS_INT_LITERAL VL_POS_INT_LITERAL)
    | ^(VLV_MINUS_DEC_LITERAL VL_POS_DEC_LITERAL)
    ;

vc_string_literal
    : VL_NEG_DEC_STRING_LITERAL
    | VL_NEG_INT_STRING_LITERAL
    | VL_POS_DEC_STRING_LITERAL
    | VL_POS_INT_STRING_LITERAL
    | VL_STRING_LITERAL
    ;

vc_satzbezeichner
    : VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE
    | vc_bezeichner
    ;

vc_bezeichner
    : VL_BUCHSTABEN_ZAHLEN_FOLGE
    | VL_EINZELBUCHSTABE
    ;
