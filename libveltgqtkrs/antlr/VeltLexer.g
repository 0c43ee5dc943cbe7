/* The Velt lexer: keywords, symbols, literals, identifiers and comments, with the side lists
 * of brackets, declarations, comments and TODO marks that the editors read after a parse.
 * Token numbers come from the shared vocabulary Velt.tokens, which the parser and the tree
 * compiler import as well; the build checks the generated numbers against it. */
lexer grammar VeltLexer;

options {
    language = C;
    tokenVocab = Velt;
}

@lexer::includes {
#define _empty NULL
#include "veltlexertools.h"
}

@lexer::context {
    /* the creator's back pointer; the lexer never reads it */
    void *userData;
    /* set: string literals keep VL_STRING_LITERAL, as the prediction chose (for tests) */
    ANTLR3_UINT8 isLiteralProbe;
    /* between "def" or "var" and the next ";" */
    ANTLR3_UINT8 inDeclaration;
    ANTLR3_INT32 parenDepth;
    /* side lists of SourcePosition, made by createLexerWithVectors */
    pANTLR3_VECTOR openBraces;
    pANTLR3_VECTOR closeBraces;
    pANTLR3_VECTOR semicolons;
    pANTLR3_VECTOR openParens;
    pANTLR3_VECTOR closeParens;
    pANTLR3_VECTOR todoMarks;
    pANTLR3_VECTOR commentStarts;
    pANTLR3_VECTOR commentEnds;
    pANTLR3_VECTOR defKeywords;
    pANTLR3_VECTOR varKeywords;
    pANTLR3_VECTOR varparamKeywords;
    pANTLR3_VECTOR constKeywords;
    pANTLR3_VECTOR openBrackets;
    pANTLR3_VECTOR closeBrackets;
    pANTLR3_VECTOR lineComments;
    /* the release the factory installed; freeLexerWithVectors ends with it */
    void (*generatedFree)(struct VeltLexer_Ctx_struct *ctx);
}

VLS_ACOS : { !feldErwartet(ctx) }?=> 'acos' ;
VLS_ASIN : { !feldErwartet(ctx) }?=> 'asin' ;
VLS_ATAN2 : { !feldErwartet(ctx) }?=> 'atan2' ;
VLS_ATAN : { !feldErwartet(ctx) }?=> 'atan' ;
VLS_ATEXIT : { !feldErwartet(ctx) }?=> 'atexit' ;
VLS_BREAK : { !feldErwartet(ctx) }?=> 'break' ;
VLS_CANCEL : { !feldErwartet(ctx) }?=> 'cancel' ;
VLS_CASE : 'case' ;
VLS_CEIL : { !feldErwartet(ctx) }?=> 'ceil' ;
VLS_CLASSGROUP : { !feldErwartet(ctx) }?=> 'classgroup' ;
VLS_CLASS : { !feldErwartet(ctx) }?=> 'class' ;
VLS_CONST : { !feldErwartet(ctx) }?=> 'const' { veltNoteTokenStart(ctx, ctx->constKeywords); } ;
VLS_CONTINUE : { !feldErwartet(ctx) }?=> 'continue' ;
VLS_COSH : { !feldErwartet(ctx) }?=> 'cosh' ;
VLS_COS : { !feldErwartet(ctx) }?=> 'cos' ;
VLS_DDNAME : { !feldErwartet(ctx) }?=> 'ddname' ;
VLS_DEFAULT : { !feldErwartet(ctx) }?=> 'default' ;
VLS_DEF : { !feldErwartet(ctx) }?=> 'def' { veltDeclarationStart(ctx, ctx->defKeywords); } ;
VLS_DEG : { !feldErwartet(ctx) }?=> 'deg' ;
VLS_ELSE : 'else' ;
VLS_EXP : { !feldErwartet(ctx) }?=> 'exp' ;
VLS_FABS : { !feldErwartet(ctx) }?=> 'fabs' ;
VLS_FLOOR : { !feldErwartet(ctx) }?=> 'floor' ;
VLS_FMAX : { !feldErwartet(ctx) }?=> 'fmax' ;
VLS_FMIN : { !feldErwartet(ctx) }?=> 'fmin' ;
VLS_FMOD : { !feldErwartet(ctx) }?=> 'fmod' ;
VLS_FOR : 'for' ;
VLS_FRAC : { !feldErwartet(ctx) }?=> 'frac' ;
VLS_FUNCTION : 'function' ;
VLS_HEADER : { !feldErwartet(ctx) }?=> 'header' ;
VLS_IF : 'if' ;
VLS_IMPORT : { !feldErwartet(ctx) }?=> 'import' ;
VLS_INCLUDE : { !feldErwartet(ctx) }?=> 'include' ;
VLS_INIT : { !feldErwartet(ctx) }?=> 'init' ;
VLS_IN : { !feldErwartet(ctx) }?=> 'in' ;
VLS_LN : { !feldErwartet(ctx) }?=> 'ln' ;
VLS_LOG10 : { !feldErwartet(ctx) }?=> 'log10' ;
VLS_MAIN : { !feldErwartet(ctx) }?=> 'main' ;
VLS_NOROUND : { !feldErwartet(ctx) }?=> 'noround' ;
VLS_NOTRANS : { !feldErwartet(ctx) }?=> 'notrans' ;
VLS_POW : { !feldErwartet(ctx) }?=> 'pow' ;
VLS_PREPARE : { !feldErwartet(ctx) }?=> 'prepare' ;
VLS_RAD : { !feldErwartet(ctx) }?=> 'rad' ;
VLS_RETURN : { !feldErwartet(ctx) }?=> 'return' ;
VLS_ROUND : { !feldErwartet(ctx) }?=> 'round' ;
VLS_SINH : { !feldErwartet(ctx) }?=> 'sinh' ;
VLS_SIN : { !feldErwartet(ctx) }?=> 'sin' ;
VLS_SQRT : { !feldErwartet(ctx) }?=> 'sqrt' ;
VLS_SWITCH : { !feldErwartet(ctx) }?=> 'switch' ;
VLS_TANH : { !feldErwartet(ctx) }?=> 'tanh' ;
VLS_TAN : { !feldErwartet(ctx) }?=> 'tan' ;
VLS_TRANS : { !feldErwartet(ctx) }?=> 'trans' ;
VLS_TRUNC : { !feldErwartet(ctx) }?=> 'trunc' ;
VLS_UNION : { !feldErwartet(ctx) }?=> 'union' ;
VLS_VARPARAM : { !feldErwartet(ctx) }?=> 'varparam' { veltNoteTokenStart(ctx, ctx->varparamKeywords); } ;
VLS_VAR : { !feldErwartet(ctx) }?=> 'var' { veltDeclarationStart(ctx, ctx->varKeywords); } ;
VLS_WHILE : 'while' ;

VL_KLAUF : '(' { ++ctx->parenDepth; veltNoteTokenStart(ctx, ctx->openParens); } ;
VL_KLZU : ')' { --ctx->parenDepth; veltNoteTokenStart(ctx, ctx->closeParens); } ;
VL_GKLAUF : '{' { veltNoteTokenStart(ctx, ctx->openBraces); } ;
VL_GKLZU : '}' { veltNoteTokenStart(ctx, ctx->closeBraces); } ;
VL_EKLAUF : '[' { veltNoteTokenStart(ctx, ctx->openBrackets); } ;
VL_EKLZU : ']' { veltNoteTokenStart(ctx, ctx->closeBrackets); } ;
VL_SEMIKOLON : ';' { ctx->inDeclaration = 0; veltNoteTokenStart(ctx, ctx->semicolons); } ;
VL_KOMMA : ',' ;
VL_DOPPELPUNKT : ':' ;
VL_PKT : '.' ;
VL_STERN : '*' ;
VL_PLUS : '+' ;
VL_MINUS_GROESSER : '->' ;
VL_MINUS : '-' ;
VL_PROZENT : '%' ;
VL_KONKAT_MIT : '/+' ;
VL_KONKAT_OHNE : '/-' ;
VL_KONKAT_FELD : '/&' ;
VL_SCHRAEGER : '/' ;
VL_UNGLEICH : '!=' ;
VL_BIT_SHIFT_LINKS : '<<' ;
VL_KLEINER_GLEICH : '<=' ;
VL_KLEINER_GROESSER : '<>' ;
VL_KLEINER : '<' ;
VL_BIT_SHIFT_RECHTS : '>>' ;
VL_GROESSER_GLEICH : '>=' ;
VL_GROESSER : '>' ;
VL_GLEICH_STERN : '=*' ;
VL_GLEICH : '==' ;
VL_ZUWEISUNG : '=' ;
VL_LOG_UND : '&&' ;
VL_BIT_UND : '&' ;
VL_LOG_ODER : '||' ;
VL_BIT_ODER : '|' ;
VL_LOG_NICHT : '!' ;
VL_BIT_NICHT : '~' ;
VL_BIT_XOR : '^' ;

/* Quoted numbers in the German layout: '.' groups thousands, ',' separates the decimals. */
VL_POS_DEC_STRING_LITERAL
    : '\'' VL_POS_DEC_STRING_LITERAL_FRAGMENT '\''
    | '"' VL_POS_DEC_STRING_LITERAL_FRAGMENT '"'
    ;
VL_NEG_DEC_STRING_LITERAL
    : '\'' VL_NEG_DEC_STRING_LITERAL_FRAGMENT '\''
    | '"' VL_NEG_DEC_STRING_LITERAL_FRAGMENT '"'
    ;
VL_POS_INT_STRING_LITERAL
    : '\'' VL_POS_INT_STRING_LITERAL_FRAGMENT '\''
    | '"' VL_POS_INT_STRING_LITERAL_FRAGMENT '"'
    ;
VL_NEG_INT_STRING_LITERAL
    : '\'' VL_NEG_INT_STRING_LITERAL_FRAGMENT '\''
    | '"' VL_NEG_INT_STRING_LITERAL_FRAGMENT '"'
    ;

/* The prediction may choose this rule for a quoted number followed by more text; the
 * literal's text alone decides its final number. */
VL_STRING_LITERAL
    : ( '\'' (~'\'')* '\''
      | '"' (~'"')* '"'
      )
      { $type = veltProbeStringLiteral(ctx); }
    ;

VL_ZWCC_STRING_LITERAL
    : ('D' | 'T' | 'W' | 'X' | 't')
      ( '\'' (~'\'')+ '\''
      | '"' (~'"')+ '"'
      )
    ;
VL_HEX_STRING_LITERAL : 'Y' VL_HEX_LITERAL ;

VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE : VL_DIGIT VL_LETTER_OR_UNDERSCORE VL_LETTER_OR_UNDERSCORE_OR_DIGIT* ;
VL_BUCHSTABEN_ZAHLEN_FOLGE : VL_LETTER_OR_UNDERSCORE VL_LETTER_OR_UNDERSCORE_OR_DIGIT+ ;
VL_EINZELBUCHSTABE : VL_LETTER ;

VL_POS_DEC_LITERAL : VL_DIGIT+ '.' VL_DIGIT+ ;
VL_POS_INT_LITERAL : VL_DIGIT+ ;

VL_ZWCC_DEC_LITERAL
    : ('G' | 'H')
      ( '\'' VL_ZWCC_DEC_LITERAL_INHALT_MIT_VORZ '\''
      | '"' VL_ZWCC_DEC_LITERAL_INHALT_MIT_VORZ '"'
      )
    ;
VL_HEX_INT_LITERAL : 'h' VL_HEX_LITERAL ;

VL_WHITESPACE : VL_WHITESPACE_CHAR+ { SKIP(); } ;

VL_DOXYGEN_ZEILENKOMMENTAR
    : '///'
      ( ('TODO') => VLS_TODO | ~('\n' | '\r') )*
      ('\n' | '\r')
      { $channel = 101; veltNoteLineComment(ctx, 2); }
    ;

VL_ZEILENKOMMENTAR
    : '//'
      ( options { greedy = true; } : ('TODO') => VLS_TODO | ~('\n' | '\r' | '/') )?
      ( ('TODO') => VLS_TODO | ~('\n' | '\r') )*
      ('\n' | '\r')
      { $channel = HIDDEN; veltNoteLineComment(ctx, 1); }
    ;

/* A documentation comment does not nest: an opener inside it is an error of its own. */
VL_DOXYGEN
    : VL_BEGINNEKOMMENTAR '*'
      { if (veltCommentInDoxygen(ctx)) return; }
      ( ('TODO') => VLS_TODO | . )
      ( options { k = 2; } : { !veltAtCommentEnd(ctx) }?=>
          { if (veltCommentInDoxygen(ctx)) return; }
          ( ('TODO') => VLS_TODO | . )
      )*
      VL_BEENDEKOMMENTAR
      { $channel = 101; veltNoteTokenStart(ctx, ctx->commentStarts); }
    ;

/* The loops decide by a look at the next two characters: a nested opener, a TODO mark,
 * the closer, or any other character. */
VL_BLOCKKOMMENTAR
    : VL_BEGINNEKOMMENTAR
      ( { LA(1) == '/' }?=> VL_BLOCKKOMMENTAR_GESCHACHTELT
      | ('TODO') => VLS_TODO
      | ~('*' | '/')
      )
      ( options { k = 2; } :
          { veltAtCommentStart(ctx) }?=> VL_BLOCKKOMMENTAR_GESCHACHTELT
      | ('TODO') => VLS_TODO
      | { !veltAtCommentEnd(ctx) }?=> .
      )*
      VL_BEENDEKOMMENTAR
      { $channel = HIDDEN; veltNoteTokenStart(ctx, ctx->commentStarts); }
    ;

fragment VL_BLOCKKOMMENTAR_GESCHACHTELT
    : '/*'
      ( options { k = 2; } :
          { veltAtNestedCommentStart(ctx) }?=> VL_BLOCKKOMMENTAR_GESCHACHTELT
      | ('TODO') => VLS_TODO
      | { !veltAtCommentEnd(ctx) }?=> .
      )*
      VL_BEENDEKOMMENTAR
      { veltNoteTokenStart(ctx, ctx->commentStarts); }
    ;

fragment VL_BEGINNEKOMMENTAR : '/*' ;

/* Reached either at "*" "/" or at the end of the input, where the comment stays open. */
fragment VL_BEENDEKOMMENTAR
    : { if (veltCommentNotClosed(ctx)) return; }
      '*/'
      { veltNoteCurrentPosition(ctx, ctx->commentEnds, 2); }
    ;

fragment VLS_TODO : 'TODO' { veltNoteCurrentPosition(ctx, ctx->todoMarks, 4); } ;

fragment VL_ZWCC_DEC_LITERAL_INHALT_MIT_VORZ
    : ('+' | '-') VL_ZWCC_DEC_LITERAL_INHALT_OHNE_VORZ
    | VL_ZWCC_DEC_LITERAL_INHALT_OHNE_VORZ ('+' | '-')?
    ;
fragment VL_ZWCC_DEC_LITERAL_INHALT_OHNE_VORZ : VL_DIGIT+ (',' VL_DIGIT+)? ;

/* One digit or pairs: the choice between them is what an empty literal fails. */
fragment VL_HEX_LITERAL
    : '\'' ( VL_HEX_DIGIT '\'' | (VL_HEX_DIGIT VL_HEX_DIGIT)+ '\'' )
    | '"' ( VL_HEX_DIGIT '"' | (VL_HEX_DIGIT VL_HEX_DIGIT)+ '"' )
    ;

fragment VL_NEG_DEC_STRING_LITERAL_FRAGMENT
    : '-' VL_DIGIT+ ('.' VL_DIGIT VL_DIGIT VL_DIGIT)* ',' VL_DIGIT+ ;
fragment VL_NEG_INT_STRING_LITERAL_FRAGMENT
    : '-' VL_DIGIT+ ('.' VL_DIGIT VL_DIGIT VL_DIGIT)* ;
fragment VL_POS_DEC_STRING_LITERAL_FRAGMENT
    : '+'? VL_DIGIT+ ('.' VL_DIGIT VL_DIGIT VL_DIGIT)* ',' VL_DIGIT+ ;
fragment VL_POS_INT_STRING_LITERAL_FRAGMENT
    : '+'? VL_DIGIT+ ('.' VL_DIGIT VL_DIGIT VL_DIGIT)* ;

fragment VL_DIGIT : '0'..'9' ;
fragment VL_HEX_DIGIT : '0'..'9' | 'A'..'F' | 'a'..'f' ;
/* Latin-1 code points: the 8-bit sources come as ISO-8859-15, the editor text as UTF-8. */
fragment VL_LETTER
    : 'A'..'Z' | 'a'..'z'
    | '\u00C4' | '\u00D6' | '\u00DC' | '\u00DF' | '\u00E4' | '\u00F6' | '\u00FC'
    ;
fragment VL_LETTER_OR_UNDERSCORE : VL_LETTER | '_' ;
fragment VL_LETTER_OR_UNDERSCORE_OR_DIGIT : VL_LETTER | '_' | VL_DIGIT ;
fragment VL_WHITESPACE_CHAR : ' ' | '\t' | '\n' | '\f' | '\r' ;
