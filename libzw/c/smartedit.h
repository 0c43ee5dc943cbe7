/* Arithmetic typed into an input field: "=1.3.2019+30" in a date field, "=8:15+1,5" in a time
 * field, "=2+3*4" in a number field, evaluated and written in the field's own type. */
#pragma once

#include "zwcc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the evaluator besides 0 and the codes of zwccConvert. */
enum SmarteditResult {
    SMARTEDIT_KIND_FOR_FIELD = 1,  /* a date result for a time field or the reverse */
    SMARTEDIT_KINDS = 101,         /* operands of kinds that cannot be combined */
    SMARTEDIT_TOO_LONG = 103       /* an operand of more than 31 characters, or brackets too deep */
};

/* Evaluates the formula in text (*length characters, the first being the '=' that starts it)
 * and writes the result into the field, which lies in the same buffer. *length is decremented
 * by the characters consumed. Returns 0, a zwccConvert code or a SmarteditResult; on failure
 * nothing is written. Times are minutes, dates minute counts, plain numbers days in a date
 * field and hours in a time field. */
int smarteditEvaluate(char *text, int *length, ZwccField field);

#ifdef __cplusplus
}
#endif
