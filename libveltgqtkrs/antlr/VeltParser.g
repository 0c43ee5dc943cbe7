/* The Velt parser. Its rules build the syntax tree that the tree compiler walks; child order
 * is binding there. The position of a rule below is its index in the parser and its memo
 * index while backtracking, so rules are only ever added at the end. Some rules are known by
 * a second name in older notes; both are listed. The nineteen syntactic predicates are
 * numbered in grammar order; there is no global backtracking.
 *
 *  no. rule                       also known as              tree                                      decision
 *   1 vp_leer                                               nothing                                   none
 *   2 vp_abfrage                                            include?, header, bodies                  start of a query
 *   3 vp_abfrage_ende                                       nothing; checks main                      none
 *   4 vp_modul                                              bodies, classes                           start rule no kind selects
 *   5 vp_include_datei                                      bodies, classes, statements               LL(*) over the argument list
 *   6 vp_quelle                                             ddname?, elements, <EOF>                  start of a source
 *   7 vp_ddname_liste                                       ^(ddname assignments)                     comma loop
 *   8 vp_ddname                                             ^(= name name)                            none
 *   9 vp_class_or_group                                     the chosen rule                           class | classgroup
 *  10 vp_classgroup                                         ^(classgroup ^(( ...) ^({ ...))           none
 *  11 vp_class                                              ^(class name code name BLOCK)             bodies first, init after
 *  12 vp_opt_class_code                                     code or NULL                              [ or not
 *  13 vp_opt_class_name                                     name or NULL                              ( or not
 *  14 vp_header                                             RUMPF_DEFINITION, empty VAR UNION RETURN  none
 *  15 vp_header_zuweisung                                   ^(= field expression)                     none
 *  16 vp_init                                               RUMPF_DEFINITION                          none
 *  17 vp_prepare                                            RUMPF_DEFINITION                          none
 *  18 vp_main                                               RUMPF_DEFINITION; sets main               none
 *  19 vp_quelle_element          vp_rumpf_dekl_or_varparam  the chosen rule                           varparam | others
 *  20 vp_rumpf_or_dekl                                      the chosen rule                           first token
 *  21 vp_varparam_liste          vp_varparam                ^(varparam VARBES...)                     comma loop
 *  22 vp_varparam                vp_varparam_zuweisung      ^(VARBES left right)                      none
 *  23 vp_include                                            ^(include literal); registers             none
 *  24 vp_import                                             ^(import literal); registers              none
 *  25 vp_deklaration             vp_dekl                    def copies / var / union / consts         first token; const needs k=2
 *  26 vp_const_definition                                   ^(VLS_CONST name literal)                 none
 *  27 vp_typdekl                                            ^(TYPDEKL ...), five forms                LL(*) past the index
 *  28 vp_typdefinition                                      name, STRUKTURLISTE                       none
 *  29 vp_strukturbeschreibung                               the list                                  none
 *  30 vp_strukturliste                                      ^(STRUKTURLISTE items)                    k=2, trailing comma
 *  31 vp_typdekl_oder_feldunion                             the chosen rule                           own catch: reserved word
 *  32 vp_feldunion                                          ^(FELDUNION lists)                        | loop, at least one
 *  33 vp_feldbeschreibung                                   ^(FELDBES format texts?)                  ( follows or not
 *  34 vp_zwcc_feld                                          FELDZWCC_ALLOC | FELDZWCC_FIX             up to four tokens
 *  35 vp_feldtexte                                          ^(FELDTEXTE a b)                          none
 *  36 vp_tabelle_fix_or_dyn                                 INDEX_ALLOC | INDEX_FIX                   second token
 *  37 vp_tabelle_fix                                        ^(INDEX_FIX dims)                         comma, at most three
 *  38 vp_rumpf                                              ^(RUMPF_DEFINITION name params BLOCK })   none
 *  39 vp_rumpf_parameter_liste                              ^(RUMPF_PARAMETER_LISTE ...)              ) gives the empty list
 *  40 vp_rumpf_parameter                                    REFERENCE | VALUE, four forms             LL(*) past the index
 *  41 vp_rumpfinhalt                                        var, union, statements, return            statement starts
 *  42 vp_var_teil                vp_opt_var                 var list or empty VLS_VAR                 own catch: empty body
 *  43 vp_var_liste               vp_var                     ^(var VARBES...)                          comma loop
 *  44 vp_variablendekl                                      ^(VARBES ...), five forms                 LL(*) past the index
 *  45 vp_union_teil              vp_opt_union               union list or empty VLS_UNION             own catch: empty body
 *  46 vp_union_liste             vp_union                   ^(union items)                            comma loop
 *  47 vp_varunion                                           ^(-> VARBES ^(FELD parts))                . loop
 *  48 vp_varunion_dekl                                      ^(VARBES ...), four forms                 LL(*) past the index
 *  49 vp_function_ptr                                       name, params, INDEX_FIX?                  [ after the name
 *  50 vp_atexit                                             ^(atexit name)                            none
 *  51 vp_anweisung                                          the chosen rule                           k=1; predicate 1 for names only
 *  52 vp_sprung                                             the token                                 token set
 *  53 vp_return                                             ^(return expression?)                     expression starts
 *  54 vp_kontrollanweisung                                  the chosen rule                           first token
 *  55 vp_if                                                 ^(if condition block else)                none
 *  56 vp_else                                               block or empty BLOCK                      else or what may follow
 *  57 vp_while                                              ^(while condition block)                  none
 *  58 vp_bedingung                                          || and && left-nested                     operator loop
 *  59 vp_bedingung_teil          vp_vergleich               operator(left, right)                     k=1; predicates 2 to 5
 *  60 vp_in_bedingung            vp_in_liste                ^(in tested values)                       comma, at least one
 *  61 vp_for                                                FOR_MIT_DEC | FOR_MIT_INC | FOR_OHNE_INC  k=1; predicates 6, 7
 *  62 vp_switch                                             ^(switch selector cases default?)         case loop, at least one
 *  63 vp_case_block                                         ^(case values block)                      comma loop
 *  64 vp_default_block                                      ^(default block)                          none
 *  65 vp_block                                              ^(BLOCK statements return?)               statement starts
 *  66 vp_anweisung_or_import                                the chosen rule                           import or statement
 *  67 vp_zuweisung                                          ^(= ...) | ^(noround ...)                 k=1; predicate 8; own catch
 *  68 vp_modus                                              the token                                 token set
 *  69 vp_ausdruck                                           the chosen rule                           k=1; predicates 9, 10; own catch
 *  70 vp_konkatenation           vp_konkat_ausdruck         operators as roots                        k=1; predicates 11, 12 for names
 *  71 vp_konkat_rest             vp_konkat_operand          op(operand, rest)                         k=1; predicates 13, 14 for names, 15
 *  72 vp_num_ausdruck                                       | ^ left-nested                           operator loop
 *  73 vp_bit_und_ausdruck                                   & left-nested                             operator loop
 *  74 vp_shift_ausdruck                                     << >> left-nested                         operator loop
 *  75 vp_add_ausdruck                                       + - left-nested                           operator loop
 *  76 vp_mul_ausdruck                                       * / % left-nested                         operator loop
 *  77 vp_unaer_ausdruck                                     factor, UNARY_MINUS, ! ~                  two tokens
 *  78 vp_faktor                                             inner tree | call | field                 k=1; predicate 16 for names
 *  79 vp_funktionsaufruf         vp_funktion                F(args), CEIL1, CEIL2, AUFRUF             k=1; predicates 17, 18
 *  80 vp_rumpf_aufruf            vp_aufruf                  ^(AUFRUF field args)                      expression starts
 *  81 vp_feld                                               ^(FELD parts)                             . loop
 *  82 vp_feld_teil                                          noindex | ^(FELDTEIL name index...)       two tokens; own catch
 *  83 vp_feld_teil_noindex                                  ^(FELDTEIL name)                          own catch
 *  84 vp_literal_or_const                                   the chosen rule                           first token
 *  85 vp_literal                                            the chosen rule                           k=1; predicate 19
 *  86 vp_pos_int_or_const                                   the token or the name                     first token
 *  87 vp_zahl_literal            vp_zahl                    the token, MINUS_INT/DEC_LITERAL          two tokens
 *  88 vp_text_literal                                       the token                                 first token
 *  89 vp_string_literal                                     the token                                 token set
 *  90 vp_costri_typ                                         the token                                 letter, or 6 or 9
 *  91 vp_satzbezeichner                                     the token or the name                     first token
 *  92 vp_bezeichner                                         the token                                 token set
 */
parser grammar VeltParser;

options {
    language = C;
    output = AST;
    ASTLabelType = pANTLR3_BASE_TREE;
    tokenVocab = Velt;
    memoize = true;
}

tokens {
    VLV_AUFRUF; VLV_BLOCK; VLV_CEIL1; VLV_CEIL2; VLV_FELD; VLV_FELDZWCC_ALLOC; VLV_FELDZWCC_FIX;
    VLV_FELDBES; VLV_FELDTEIL; VLV_FELDTEXTE; VLV_FELDUNION; VLV_FOR_MIT_DEC; VLV_FOR_MIT_INC;
    VLV_FOR_OHNE_INC; VLV_INDEX_ALLOC; VLV_INDEX_FIX; VLV_MINUS_DEC_LITERAL; VLV_MINUS_INT_LITERAL;
    VLV_NULL; VLV_RUMPF_DEFINITION; VLV_RUMPF_PARAMETER_LISTE; VLV_RUMPF_PARAMETER_REFERENCE;
    VLV_RUMPF_PARAMETER_VALUE; VLV_STRUKTURLISTE; VLV_TYPDEKL; VLV_UNARY_MINUS; VLV_VARBES;
}

@parser::includes {
#define _empty NULL
#include "veltparserhilfen.h"
#include "velttreebuild.h"
}

@parser::context {
    /* the source file parsed; its name is what an include must not name */
    struct SourceFileRecord *sourceFile;
    ANTLR3_UINT32 ownMainDefined;
    /* ownMainDefined, or the including parser's flag: a source and its includes share one */
    ANTLR3_UINT8 *mainDefined;
    pANTLR3_COMMON_TOKEN_STREAM tokenStream;
    /* copies of the file-name tokens of include and import statements */
    pANTLR3_VECTOR includes;
    /* set once the nesting used up the stack's budget; the parse ends there */
    ANTLR3_UINT8 nestingExceeded;
    /* the token stream's look-ahead, replaced from then on */
    pANTLR3_COMMON_TOKEN (*streamLT)(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 k);
    ANTLR3_UINT32 (*streamLA)(pANTLR3_INT_STREAM stream, ANTLR3_INT32 i);
    /* the release that createParser wraps */
    void (*generatedFree)(struct VeltParser_Ctx_struct *ctx);
}

/* ---- sources, bodies and classes ---- */

vp_leer
    :
    ;

vp_abfrage
    : vp_leer vp_include? vp_header ( vp_init | vp_prepare | vp_main | vp_rumpf_or_dekl )+ vp_abfrage_ende
    ;

vp_abfrage_ende
@after { checkMainDefined(ctx); }
    : EOF!
    ;

vp_modul
    : vp_leer ( vp_init | vp_prepare | vp_rumpf_or_dekl | vp_class_or_group )* EOF!
    ;

vp_include_datei
    : vp_leer ( vp_rumpf_or_dekl | vp_class_or_group | vp_anweisung )* EOF!
    ;

vp_quelle
    : vp_leer vp_ddname_liste? ( vp_quelle_element | vp_init | vp_class_or_group )* EOF
    ;

vp_ddname_liste
    : VLS_DDNAME^ vp_ddname ( VL_KOMMA! vp_ddname )* VL_SEMIKOLON!
    ;

vp_ddname
    : vp_satzbezeichner VL_ZUWEISUNG^ vp_satzbezeichner
    ;

vp_class_or_group
@init { VELT_NESTING_GUARD(rulevp_class_or_groupEx); }
    : vp_class
    | vp_classgroup
    ;

vp_classgroup
    : VLS_CLASSGROUP VL_KLAUF vp_bezeichner VL_KOMMA a=vp_pos_int_or_const VL_KOMMA b=vp_pos_int_or_const VL_KLZU
      VL_GKLAUF vp_class_or_group* VL_GKLZU
      -> ^(VLS_CLASSGROUP ^(VL_KLAUF vp_bezeichner $a $b) ^(VL_GKLAUF vp_class_or_group*))
    ;

vp_class
    : VLS_CLASS vp_bezeichner vp_opt_class_code vp_opt_class_name VL_GKLAUF ( vp_rumpf_or_dekl | vp_init )* VL_GKLZU
      -> ^(VLS_CLASS vp_bezeichner vp_opt_class_code vp_opt_class_name ^(VLV_BLOCK vp_rumpf_or_dekl* vp_init*))
    ;

vp_opt_class_code
    : -> VLV_NULL
    | VL_EKLAUF! vp_pos_int_or_const VL_EKLZU!
    ;

vp_opt_class_name
    : -> VLV_NULL
    | VL_KLAUF! ( vp_string_literal | vp_feld ) VL_KLZU!
    ;

vp_header
    : VLS_HEADER VL_KLAUF VL_KLZU VL_GKLAUF vp_header_zuweisung* VL_GKLZU
      -> ^(VLV_RUMPF_DEFINITION VLS_HEADER VLV_RUMPF_PARAMETER_LISTE
           ^(VLV_BLOCK VLS_VAR["VLS_VAR"] VLS_UNION["VLS_UNION"] vp_header_zuweisung* VLS_RETURN["VLS_RETURN"]) VL_GKLZU)
    ;

vp_header_zuweisung
    : vp_feld VL_ZUWEISUNG^ vp_ausdruck VL_SEMIKOLON!
    ;

vp_init
    : VLS_INIT VL_KLAUF VL_KLZU VL_GKLAUF vp_rumpfinhalt VL_GKLZU
      -> ^(VLV_RUMPF_DEFINITION VLS_INIT VLV_RUMPF_PARAMETER_LISTE ^(VLV_BLOCK vp_rumpfinhalt) VL_GKLZU)
    ;

vp_prepare
    : VLS_PREPARE VL_KLAUF VL_KLZU VL_GKLAUF vp_rumpfinhalt VL_GKLZU
      -> ^(VLV_RUMPF_DEFINITION VLS_PREPARE VLV_RUMPF_PARAMETER_LISTE ^(VLV_BLOCK vp_rumpfinhalt) VL_GKLZU)
    ;

vp_main
    : VLS_MAIN { markMainDefined(ctx); } VL_KLAUF VL_KLZU VL_GKLAUF vp_rumpfinhalt VL_GKLZU
      -> ^(VLV_RUMPF_DEFINITION VLS_MAIN VLV_RUMPF_PARAMETER_LISTE ^(VLV_BLOCK vp_rumpfinhalt) VL_GKLZU)
    ;

/* ---- declaration sections ---- */

vp_quelle_element
    : vp_rumpf_or_dekl
    | vp_varparam_liste
    ;

/* A name that no "(" follows starts no element: a body definition without its parameter list. */
vp_rumpf_or_dekl
    : vp_atexit
    | vp_deklaration
    | vp_import
    | vp_include
    | { if (veltParameterListMissing(ctx)) goto rulevp_rumpf_or_deklEx; } vp_rumpf
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        markMissingParameterList(ctx);
        VELT_DEFAULT_CATCH();
    }

vp_varparam_liste
    : VLS_VARPARAM^ vp_varparam ( VL_KOMMA! vp_varparam )* VL_SEMIKOLON!
    ;

vp_varparam
    : a=vp_satzbezeichner VL_ZUWEISUNG b=vp_satzbezeichner -> ^(VLV_VARBES $a $b)
    ;

vp_include
@after { registerInclude(ctx, retval.tree); }
    : VLS_INCLUDE^ vp_string_literal VL_SEMIKOLON!
    ;

vp_import
@after { registerInclude(ctx, retval.tree); }
    : VLS_IMPORT^ vp_string_literal VL_SEMIKOLON!
    ;

vp_deklaration
    : VLS_DEF vp_typdefinition ( VL_KOMMA vp_typdefinition )* VL_SEMIKOLON -> ^(VLS_DEF vp_typdefinition)+
    | vp_var_liste
    | vp_union_liste
    | VLS_CONST! vp_const_definition ( VL_KOMMA! vp_const_definition )* VL_KOMMA!? VL_SEMIKOLON!
    ;

vp_const_definition
    : vp_bezeichner VL_ZUWEISUNG vp_literal -> ^(VLS_CONST["VLS_CONST"] vp_bezeichner vp_literal)
    ;

/* ---- declaration items, structure lists and field formats ---- */

/* In vp_typdekl, vp_variablendekl and vp_rumpf_parameter the end of the input also selects the
 * record-designator form after a name and its index; declarationends.cmake adds it to the
 * generated decisions, which see only the tokens that follow the rules in this grammar. */

vp_typdekl
    : vp_function_ptr -> ^(VLV_TYPDEKL vp_function_ptr)
    | vp_bezeichner vp_tabelle_fix? vp_feldbeschreibung
      -> ^(VLV_TYPDEKL vp_bezeichner vp_feldbeschreibung vp_tabelle_fix?)
    | vp_bezeichner vp_tabelle_fix? VL_ZUWEISUNG vp_strukturbeschreibung
      -> ^(VLV_TYPDEKL vp_bezeichner vp_strukturbeschreibung vp_tabelle_fix?)
    | vp_bezeichner vp_tabelle_fix? VL_ZUWEISUNG vp_satzbezeichner
      -> ^(VLV_TYPDEKL vp_bezeichner vp_satzbezeichner vp_tabelle_fix?)
    | s=vp_satzbezeichner vp_tabelle_fix? -> ^(VLV_TYPDEKL $s $s vp_tabelle_fix?)
    ;

vp_typdefinition
    : vp_bezeichner VL_ZUWEISUNG! vp_strukturbeschreibung
    ;

vp_strukturbeschreibung
    : VL_KLAUF! vp_strukturliste VL_KLZU!
    ;

vp_strukturliste
@init { VELT_NESTING_GUARD(rulevp_strukturlisteEx); }
    : vp_typdekl_oder_feldunion ( VL_KOMMA vp_typdekl_oder_feldunion )* VL_KOMMA?
      -> ^(VLV_STRUKTURLISTE vp_typdekl_oder_feldunion+)
    ;

vp_typdekl_oder_feldunion
    : vp_typdekl
    | vp_feldunion
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        markReservedWordInTypeDeclaration(ctx);
        VELT_DEFAULT_CATCH();
    }

vp_feldunion
    : VL_GKLAUF vp_strukturliste ( VL_BIT_ODER vp_strukturliste )+ VL_GKLZU -> ^(VLV_FELDUNION vp_strukturliste+)
    ;

vp_feldbeschreibung
    : vp_zwcc_feld vp_feldtexte? -> ^(VLV_FELDBES vp_zwcc_feld vp_feldtexte?)
    ;

vp_zwcc_feld
    : VL_KLAUF vp_costri_typ VL_KOMMA VL_KLZU -> ^(VLV_FELDZWCC_ALLOC vp_costri_typ)
    | VL_KLAUF t1=vp_costri_typ
      ( VL_KOMMA l1=vp_pos_int_or_const
        ( VL_KOMMA d1=vp_pos_int_or_const
          ( VL_KOMMA t2=vp_costri_typ VL_KOMMA l2=vp_pos_int_or_const VL_KOMMA d2=vp_pos_int_or_const )?
        )?
      )? VL_KLZU
      -> ^(VLV_FELDZWCC_FIX $t1 $l1? $d1? $t2? $l2? $d2?)
    ;

vp_feldtexte
    : VL_KLAUF a=vp_string_literal VL_KOMMA b=vp_string_literal VL_KLZU -> ^(VLV_FELDTEXTE $a $b)
    ;

vp_tabelle_fix_or_dyn
    : VL_EKLAUF VL_EKLZU -> VLV_INDEX_ALLOC
    | vp_tabelle_fix
    ;

vp_tabelle_fix
    : VL_EKLAUF vp_pos_int_or_const ( VL_KOMMA vp_pos_int_or_const ( VL_KOMMA vp_pos_int_or_const )? )? VL_EKLZU
      -> ^(VLV_INDEX_FIX vp_pos_int_or_const+)
    ;

/* ---- function bodies and parameters ---- */

vp_rumpf
    : vp_bezeichner VL_KLAUF vp_rumpf_parameter_liste VL_KLZU VL_GKLAUF vp_rumpfinhalt VL_GKLZU
      -> ^(VLV_RUMPF_DEFINITION vp_bezeichner vp_rumpf_parameter_liste ^(VLV_BLOCK vp_rumpfinhalt) VL_GKLZU)
    ;

vp_rumpf_parameter_liste
@init { VELT_NESTING_GUARD(rulevp_rumpf_parameter_listeEx); }
    : vp_rumpf_parameter ( VL_KOMMA vp_rumpf_parameter )* -> ^(VLV_RUMPF_PARAMETER_LISTE vp_rumpf_parameter+)
    | -> VLV_RUMPF_PARAMETER_LISTE
    ;

vp_rumpf_parameter
    : ( r=VL_STERN )?
      ( vp_function_ptr
        -> {r != NULL}? ^(VLV_RUMPF_PARAMETER_REFERENCE vp_function_ptr)
        -> ^(VLV_RUMPF_PARAMETER_VALUE vp_function_ptr)
      | vp_bezeichner vp_tabelle_fix? vp_feldbeschreibung
        -> {r != NULL}? ^(VLV_RUMPF_PARAMETER_REFERENCE vp_bezeichner vp_feldbeschreibung vp_tabelle_fix?)
        -> ^(VLV_RUMPF_PARAMETER_VALUE vp_bezeichner vp_feldbeschreibung vp_tabelle_fix?)
      | vp_bezeichner vp_tabelle_fix_or_dyn? VL_ZUWEISUNG vp_satzbezeichner
        -> {r != NULL}? ^(VLV_RUMPF_PARAMETER_REFERENCE vp_bezeichner vp_satzbezeichner vp_tabelle_fix_or_dyn?)
        -> ^(VLV_RUMPF_PARAMETER_VALUE vp_bezeichner vp_satzbezeichner vp_tabelle_fix_or_dyn?)
      | s=vp_satzbezeichner vp_tabelle_fix_or_dyn?
        -> {r != NULL}? ^(VLV_RUMPF_PARAMETER_REFERENCE $s $s vp_tabelle_fix_or_dyn?)
        -> ^(VLV_RUMPF_PARAMETER_VALUE $s $s vp_tabelle_fix_or_dyn?)
      )
    ;

vp_rumpfinhalt
    : vp_var_teil vp_union_teil vp_anweisung_or_import* vp_return
    ;

vp_var_teil
    : vp_var_liste
    | -> VLS_VAR["VLS_VAR"]
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        classifyDeclarationError(ctx);
        VELT_ERROR_NODE();
    }

vp_var_liste
    : VLS_VAR^ vp_variablendekl ( VL_KOMMA! vp_variablendekl )* VL_SEMIKOLON!
    ;

vp_variablendekl
    : vp_function_ptr -> ^(VLV_VARBES vp_function_ptr)
    | vp_bezeichner vp_tabelle_fix? vp_feldbeschreibung
      -> ^(VLV_VARBES vp_bezeichner vp_feldbeschreibung vp_tabelle_fix?)
    | vp_bezeichner vp_tabelle_fix_or_dyn? VL_ZUWEISUNG vp_strukturbeschreibung
      -> ^(VLV_VARBES vp_bezeichner vp_strukturbeschreibung vp_tabelle_fix_or_dyn?)
    | vp_bezeichner vp_tabelle_fix_or_dyn? VL_ZUWEISUNG vp_satzbezeichner
      -> ^(VLV_VARBES vp_bezeichner vp_satzbezeichner vp_tabelle_fix_or_dyn?)
    | s=vp_satzbezeichner vp_tabelle_fix_or_dyn? -> ^(VLV_VARBES $s $s vp_tabelle_fix_or_dyn?)
    ;

vp_union_teil
    : vp_union_liste
    | -> VLS_UNION["VLS_UNION"]
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        classifyDeclarationError(ctx);
        VELT_ERROR_NODE();
    }

vp_union_liste
    : VLS_UNION^ vp_varunion ( VL_KOMMA! vp_varunion )* VL_SEMIKOLON!
    ;

vp_varunion
    : vp_varunion_dekl VL_MINUS_GROESSER vp_feld_teil_noindex ( VL_PKT vp_feld_teil_noindex )*
      -> ^(VL_MINUS_GROESSER vp_varunion_dekl ^(VLV_FELD vp_feld_teil_noindex+))
    ;

vp_varunion_dekl
    : vp_bezeichner vp_tabelle_fix? vp_feldbeschreibung
      -> ^(VLV_VARBES vp_bezeichner vp_feldbeschreibung vp_tabelle_fix?)
    | vp_bezeichner vp_tabelle_fix? VL_ZUWEISUNG vp_strukturbeschreibung
      -> ^(VLV_VARBES vp_bezeichner vp_strukturbeschreibung vp_tabelle_fix?)
    | vp_bezeichner vp_tabelle_fix? VL_ZUWEISUNG vp_satzbezeichner
      -> ^(VLV_VARBES vp_bezeichner vp_satzbezeichner vp_tabelle_fix?)
    | s=vp_satzbezeichner vp_tabelle_fix? -> ^(VLV_VARBES $s $s vp_tabelle_fix?)
    ;

vp_function_ptr
    : VLS_FUNCTION VL_KLAUF vp_bezeichner vp_tabelle_fix? VL_KLAUF vp_rumpf_parameter_liste VL_KLZU VL_KLZU
      -> vp_bezeichner vp_rumpf_parameter_liste vp_tabelle_fix?
    ;

vp_atexit
    : VLS_ATEXIT^ vp_bezeichner VL_KLAUF! VL_KLZU! VL_SEMIKOLON!
    ;

/* ---- statements and blocks ---- */

vp_anweisung
options { k = 1; }
    : vp_kontrollanweisung
    | vp_sprung VL_SEMIKOLON!
    | vp_modus VL_SEMIKOLON!
    | { veltBuiltinFunction(LA(1)) }? vp_funktionsaufruf VL_SEMIKOLON!
    | ( vp_funktionsaufruf VL_SEMIKOLON )=> vp_funktionsaufruf VL_SEMIKOLON!
    | vp_zuweisung VL_SEMIKOLON!
    ;

vp_sprung
    : VLS_BREAK
    | VLS_CANCEL
    | VLS_CONTINUE
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        setExpectedSet(ctx, VELT_SET_SPRUNG);
        VELT_DEFAULT_CATCH();
    }

vp_return
    : VLS_RETURN^ vp_ausdruck? VL_SEMIKOLON!
    ;

vp_kontrollanweisung
    : vp_if
    | vp_while
    | vp_for
    | vp_switch
    ;

vp_if
    : VLS_IF^ VL_KLAUF! vp_bedingung VL_KLZU! vp_block vp_else
    ;

vp_else
    : VLS_ELSE! vp_block
    | -> VLV_BLOCK
    ;

vp_while
    : VLS_WHILE^ VL_KLAUF! vp_bedingung VL_KLZU! vp_block
    ;

vp_bedingung
@init { VELT_NESTING_GUARD(rulevp_bedingungEx); }
    : vp_bedingung_teil ( ( VL_LOG_ODER^ | VL_LOG_UND^ ) vp_bedingung_teil )*
    ;

vp_bedingung_teil
options { k = 1; }
    : ( ( VL_LOG_NICHT )=> VL_LOG_NICHT^ )?
      ( ( vp_ausdruck ( VL_GLEICH | VL_GROESSER | VL_GROESSER_GLEICH | VL_KLEINER | VL_KLEINER_GLEICH | VL_UNGLEICH )
          vp_ausdruck )=>
        vp_ausdruck
        ( VL_GLEICH^ | VL_GROESSER^ | VL_GROESSER_GLEICH^ | VL_KLEINER^ | VL_KLEINER_GLEICH^ | VL_UNGLEICH^ )
        vp_ausdruck
      | ( vp_konkat_rest ( VL_GLEICH_STERN | VL_KLEINER_GROESSER ) vp_konkat_rest )=>
        vp_konkat_rest ( VL_GLEICH_STERN^ | VL_KLEINER_GROESSER^ ) vp_konkat_rest
      | ( vp_in_bedingung )=> vp_in_bedingung
      | VL_KLAUF! vp_bedingung VL_KLZU!
      )
    ;

vp_in_bedingung
    : vp_ausdruck VLS_IN^ VL_KLAUF! vp_ausdruck ( VL_KOMMA! vp_ausdruck )+ VL_KLZU!
    ;

vp_for
options { k = 1; }
    : ( VLS_FOR VL_KLAUF vp_bezeichner VL_KOMMA vp_num_ausdruck VL_KOMMA vp_num_ausdruck VL_KOMMA VL_MINUS
        VL_POS_INT_LITERAL VL_KLZU vp_block )=>
      VLS_FOR VL_KLAUF vp_bezeichner VL_KOMMA a=vp_num_ausdruck VL_KOMMA b=vp_num_ausdruck VL_KOMMA VL_MINUS
      VL_POS_INT_LITERAL VL_KLZU vp_block
      -> ^(VLV_FOR_MIT_DEC vp_bezeichner $a $b VL_POS_INT_LITERAL vp_block)
    | ( VLS_FOR VL_KLAUF vp_bezeichner VL_KOMMA vp_num_ausdruck VL_KOMMA vp_num_ausdruck VL_KOMMA
        VL_POS_INT_LITERAL VL_KLZU vp_block )=>
      VLS_FOR VL_KLAUF vp_bezeichner VL_KOMMA a=vp_num_ausdruck VL_KOMMA b=vp_num_ausdruck VL_KOMMA
      VL_POS_INT_LITERAL VL_KLZU vp_block
      -> ^(VLV_FOR_MIT_INC vp_bezeichner $a $b VL_POS_INT_LITERAL vp_block)
    | VLS_FOR VL_KLAUF vp_bezeichner VL_KOMMA a=vp_num_ausdruck VL_KOMMA b=vp_num_ausdruck VL_KLZU vp_block
      -> ^(VLV_FOR_OHNE_INC vp_bezeichner $a $b vp_block)
    ;

vp_switch
    : VLS_SWITCH^ VL_KLAUF! vp_ausdruck VL_KLZU! VL_GKLAUF! vp_case_block+ vp_default_block? VL_GKLZU!
    ;

vp_case_block
    : VLS_CASE^ vp_literal_or_const ( VL_KOMMA! vp_literal_or_const )* VL_DOPPELPUNKT! vp_block
    ;

vp_default_block
    : VLS_DEFAULT^ VL_DOPPELPUNKT! vp_block
    ;

vp_block
@init { VELT_NESTING_GUARD(rulevp_blockEx); }
    : VL_GKLAUF vp_anweisung_or_import* vp_return? VL_GKLZU -> ^(VLV_BLOCK vp_anweisung_or_import* vp_return?)
    ;

vp_anweisung_or_import
    : vp_anweisung
    | vp_import
    ;

vp_zuweisung
options { k = 1; }
    : ( vp_feld VL_ZUWEISUNG VLS_NOROUND VL_KLAUF vp_ausdruck VL_KLZU )=>
      vp_feld VL_ZUWEISUNG! VLS_NOROUND^ VL_KLAUF! vp_ausdruck VL_KLZU!
    | vp_feld VL_ZUWEISUNG^ vp_ausdruck
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        markInvalidExpression(ctx);
        VELT_DEFAULT_CATCH();
    }

vp_modus
    : VLS_DEG
    | VLS_NOTRANS
    | VLS_RAD
    | VLS_TRANS
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        setExpectedSet(ctx, VELT_SET_MODUS);
        VELT_DEFAULT_CATCH();
    }

/* ---- expressions ---- */

vp_ausdruck
options { k = 1; }
@init { VELT_NESTING_GUARD(rulevp_ausdruckEx); }
    : { veltOnlyNumericStart(LA(1)) }? vp_num_ausdruck
    | ( vp_konkatenation )=> vp_konkatenation
    | ( vp_num_ausdruck )=> vp_num_ausdruck
    | vp_text_literal
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        markReservedWordInExpression(ctx);
        VELT_DEFAULT_CATCH();
    }

vp_konkatenation
options { k = 1; }
    : ( vp_literal
      | { veltBuiltinFunction(LA(1)) }? vp_funktionsaufruf
      | ( vp_funktionsaufruf )=> vp_funktionsaufruf
      | ( vp_feld )=> vp_feld
      )
      ( ( VL_KONKAT_FELD^ | VL_KONKAT_MIT^ | VL_KONKAT_OHNE^ ) vp_konkat_rest )+
    ;

vp_konkat_rest
options { k = 1; }
@init { VELT_NESTING_GUARD(rulevp_konkat_restEx); }
    : ( vp_literal
      | { veltBuiltinFunction(LA(1)) }? vp_funktionsaufruf
      | ( vp_funktionsaufruf )=> vp_funktionsaufruf
      | ( vp_feld )=> vp_feld
      )
      ( ( ( VL_KONKAT_FELD | VL_KONKAT_MIT | VL_KONKAT_OHNE ) vp_konkat_rest )=>
        ( VL_KONKAT_FELD^ | VL_KONKAT_MIT^ | VL_KONKAT_OHNE^ ) vp_konkat_rest
      )?
    ;

vp_num_ausdruck
@init { VELT_NESTING_GUARD(rulevp_num_ausdruckEx); }
    : vp_bit_und_ausdruck ( ( VL_BIT_ODER^ | VL_BIT_XOR^ ) vp_bit_und_ausdruck )*
    ;

vp_bit_und_ausdruck
    : vp_shift_ausdruck ( VL_BIT_UND^ vp_shift_ausdruck )*
    ;

vp_shift_ausdruck
    : vp_add_ausdruck ( ( VL_BIT_SHIFT_LINKS^ | VL_BIT_SHIFT_RECHTS^ ) vp_add_ausdruck )*
    ;

vp_add_ausdruck
    : vp_mul_ausdruck ( ( VL_PLUS^ | VL_MINUS^ ) vp_mul_ausdruck )*
    ;

vp_mul_ausdruck
    : vp_unaer_ausdruck ( ( VL_STERN^ | VL_SCHRAEGER^ | VL_PROZENT^ ) vp_unaer_ausdruck )*
    ;

vp_unaer_ausdruck
    : VL_PLUS!? vp_faktor
    | VL_MINUS vp_faktor -> ^(VLV_UNARY_MINUS vp_faktor)
    | vp_zahl_literal
    | VL_LOG_NICHT^ vp_faktor
    | VL_BIT_NICHT^ vp_faktor
    ;

vp_faktor
options { k = 1; }
    : VL_KLAUF! vp_num_ausdruck VL_KLZU!
    | { veltBuiltinFunction(LA(1)) }? vp_funktionsaufruf
    | ( vp_funktionsaufruf )=> vp_funktionsaufruf
    | vp_feld
    ;

vp_funktionsaufruf
options { k = 1; }
    : ( VLS_ACOS^ | VLS_ASIN^ | VLS_ATAN^ | VLS_COS^ | VLS_COSH^ | VLS_EXP^ | VLS_FABS^ | VLS_FLOOR^ | VLS_LN^
      | VLS_LOG10^ | VLS_SIN^ | VLS_SINH^ | VLS_SQRT^ | VLS_TAN^ | VLS_TANH^ )
      VL_KLAUF! vp_num_ausdruck VL_KLZU!
    | ( VLS_ATAN2^ | VLS_FMAX^ | VLS_FMIN^ | VLS_FMOD^ | VLS_FRAC^ | VLS_POW^ | VLS_ROUND^ | VLS_TRUNC^ )
      VL_KLAUF! vp_num_ausdruck VL_KOMMA! vp_num_ausdruck VL_KLZU!
    | ( VLS_CEIL VL_KLAUF vp_num_ausdruck VL_KOMMA vp_num_ausdruck VL_KLZU )=>
      VLS_CEIL VL_KLAUF a=vp_num_ausdruck VL_KOMMA b=vp_num_ausdruck VL_KLZU -> ^(VLV_CEIL2 $a $b)
    | ( VLS_CEIL VL_KLAUF vp_num_ausdruck VL_KLZU )=>
      VLS_CEIL VL_KLAUF vp_num_ausdruck VL_KLZU -> ^(VLV_CEIL1 vp_num_ausdruck)
    | vp_rumpf_aufruf
    ;

vp_rumpf_aufruf
    : vp_feld VL_KLAUF ( vp_ausdruck ( VL_KOMMA vp_ausdruck )* )? VL_KLZU -> ^(VLV_AUFRUF vp_feld vp_ausdruck*)
    ;

/* ---- fields, literals and names ---- */

vp_feld
    : vp_feld_teil ( VL_PKT vp_feld_teil )* -> ^(VLV_FELD vp_feld_teil+)
    ;

vp_feld_teil
    : vp_feld_teil_noindex
    | vp_satzbezeichner VL_EKLAUF vp_num_ausdruck ( VL_KOMMA vp_num_ausdruck ( VL_KOMMA vp_num_ausdruck )? )? VL_EKLZU
      -> ^(VLV_FELDTEIL vp_satzbezeichner vp_num_ausdruck+)
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        markReservedWordInFieldPart(ctx);
        VELT_DEFAULT_CATCH();
    }

vp_feld_teil_noindex
options { memoize = false; } /* a token or two: matching them again is cheaper than the memo */
    : vp_satzbezeichner -> ^(VLV_FELDTEIL vp_satzbezeichner)
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        markReservedWordInFieldPart(ctx);
        VELT_DEFAULT_CATCH();
    }

vp_literal_or_const
    : vp_literal
    | vp_bezeichner
    ;

vp_literal
options { k = 1; }
    : ( vp_zahl_literal )=> vp_zahl_literal
    | vp_text_literal
    ;

vp_pos_int_or_const
    : VL_POS_INT_LITERAL
    | vp_bezeichner
    ;

vp_zahl_literal
options { memoize = false; } /* a token or two: matching them again is cheaper than the memo */
    : VL_POS_INT_LITERAL
    | VL_POS_INT_STRING_LITERAL
    | VL_MINUS VL_POS_INT_LITERAL -> ^(VLV_MINUS_INT_LITERAL VL_POS_INT_LITERAL)
    | VL_NEG_INT_STRING_LITERAL
    | VL_POS_DEC_LITERAL
    | VL_POS_DEC_STRING_LITERAL
    | VL_MINUS VL_POS_DEC_LITERAL -> ^(VLV_MINUS_DEC_LITERAL VL_POS_DEC_LITERAL)
    | VL_NEG_DEC_STRING_LITERAL
    | VL_HEX_INT_LITERAL
    | VL_ZWCC_DEC_LITERAL
    ;

vp_text_literal
options { memoize = false; } /* a token or two: matching them again is cheaper than the memo */
    : VL_ZWCC_STRING_LITERAL
    | VL_HEX_STRING_LITERAL
    | vp_string_literal
    ;

vp_string_literal
options { memoize = false; } /* a token or two: matching them again is cheaper than the memo */
    : VL_NEG_DEC_STRING_LITERAL
    | VL_NEG_INT_STRING_LITERAL
    | VL_POS_DEC_STRING_LITERAL
    | VL_POS_INT_STRING_LITERAL
    | VL_STRING_LITERAL
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        setExpectedSet(ctx, VELT_SET_STRING_LITERAL);
        VELT_DEFAULT_CATCH();
    }

vp_costri_typ
    : VL_EINZELBUCHSTABE
    | {typZiffer6oder9(LT(1))}? VL_POS_INT_LITERAL
    ;

vp_satzbezeichner
options { memoize = false; } /* a token or two: matching them again is cheaper than the memo */
    : VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE
    | vp_bezeichner
    ;

vp_bezeichner
options { memoize = false; } /* a token or two: matching them again is cheaper than the memo */
    : VL_BUCHSTABEN_ZAHLEN_FOLGE
    | VL_EINZELBUCHSTABE
    ;
    catch [ANTLR3_RECOGNITION_EXCEPTION] {
        setExpectedSet(ctx, VELT_SET_BEZEICHNER);
        VELT_DEFAULT_CATCH();
    }
