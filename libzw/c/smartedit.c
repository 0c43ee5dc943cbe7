/* The formula evaluator of input fields: a right-recursive descent over sums, products and
 * operands, each operand a number, a date or a time. */
#include "smartedit.h"

#include "fordat.h"
#include "zwzeit.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

/* Evaluates a formula typed into a field and writes the result back into that field.
   smarteditEvaluate skips the leading character, then sum calls product, product calls operand,
   and operand calls sum again for a bracket. One Evaluation travels through them with the read
   position, the caller's remaining length and the error code; a non-zero rc makes the callers
   return without parsing on. Values are doubles tagged with a kind, dates and times both in
   minutes. The buffer is only read until writeResult converts the final value, so a parse error
   leaves it unchanged. */
static const char smarteditIdent[] __attribute__((used)) = "@(#) V1.0 2019-03-15 smartedit.c";

enum { OPERAND_MAX = 31, DEPTH_MAX = 64, COMPLETION_MAX = 64 };

typedef enum Kind { KIND_NUMBER, KIND_DATE, KIND_TIME } Kind;

typedef struct Operand {
    Kind kind;
    double value; /* number, minute count or minutes */
} Operand;

/* length points at the caller's own counter, so consume keeps it current even when the evaluation
   fails. first stays 1 until an operand that is not a bracket is reached; depth counts the open
   brackets. */
typedef struct Evaluation {
    const char *p;
    int *length;
    int rc;
    int first;
    int depth;
    ZwccField field;
} Evaluation;

static int isDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

static void skipBlanks(Evaluation *e)
{
    while (*e->length > 0 && *e->p == ' ') {
        ++e->p;
        --*e->length;
    }
}

static char next(Evaluation *e)
{
    skipBlanks(e);
    return *e->length > 0 ? *e->p : '\0';
}

/* The caller must know that a character is left: nothing here stops the length from going below
   zero. */
static void consume(Evaluation *e)
{
    ++e->p;
    --*e->length;
}

/* Cuts the minute count down to the start of its day: 2890 % 1440 is 10, so 2890 becomes 2880. */
static Operand today(void)
{
    const int64_t now = zwzeitNowMinutes(NULL);
    return (Operand){ KIND_DATE, (double)(now - now % 1440) };
}

/* A date or time operand, completed to the field's length and read as minutes. */
static int convertDateOrTime(Evaluation *e, const char *text, int n, Kind kind, Operand *out)
{
    char buffer[COMPLETION_MAX];
    memcpy(buffer, text, (size_t)n);
    const int fieldLength = e->field.length < COMPLETION_MAX ? (int)e->field.length : COMPLETION_MAX;
    const int completed = fordat(kind == KIND_DATE ? 'D' : 'T', fieldLength, buffer, n, NULL);
    if (completed < 0)
        return kind == KIND_DATE ? ZWCC_DATE_CHARACTER : ZWCC_TIME_CHARACTER;
    ZwccField from = { 1, (uint32_t)completed, kind == KIND_DATE ? 'D' : 'T', 0, { 0, 0 } };
    ZwccField to = { 1, 4, kind == KIND_DATE ? 'V' : 'U', 0, { 0, 0 } };
    unsigned char minutes[4] = { 0, 0, 0, 0 };
    const int rc = zwccConvert(&from, &to, buffer, minutes);
    if (rc != ZWCC_OK)
        return rc;
    /* The four bytes are put together lowest first, independent of the host's byte order. A date
       takes them as unsigned, a time as signed, so a negative time keeps its sign. */
    const uint32_t bits = (uint32_t)minutes[0] | (uint32_t)minutes[1] << 8
                          | (uint32_t)minutes[2] << 16 | (uint32_t)minutes[3] << 24;
    out->kind = kind;
    out->value = kind == KIND_DATE ? (double)bits : (double)(int32_t)bits;
    return ZWCC_OK;
}

static int convertNumber(const char *text, int n, Operand *out)
{
    /* The digits after the comma become the decimals of the source field, otherwise the conversion
       would cut them off: "1,25" gives 2 decimals, is read as 125 and comes back as the real 1.25. */
    const char *comma = memchr(text, ',', (size_t)n);
    int decimals = 0;
    if (comma)
        for (const char *q = comma + 1; q < text + n; ++q)
            decimals += isDigit(*q);
    ZwccField from = { 1, (uint32_t)n, 'E', (signed char)decimals, { 0, 0 } };
    ZwccField to = { 1, 8, 'r', 0, { 0, 0 } };
    unsigned char real[8];
    const int rc = zwccConvert(&from, &to, text, real);
    if (rc != ZWCC_OK)
        return rc;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | real[i];
    memcpy(&out->value, &bits, sizeof out->value);
    out->kind = KIND_NUMBER;
    return ZWCC_OK;
}

static void sum(Evaluation *e, Operand *out);

static void operand(Evaluation *e, Operand *out)
{
    *out = (Operand){ KIND_NUMBER, 0.0 };
    const char ch = next(e);
    if (ch == '(') {
        if (++e->depth > DEPTH_MAX) {
            e->rc = SMARTEDIT_TOO_LONG;
            return;
        }
        consume(e);
        sum(e, out);
        /* A missing closing bracket is accepted: "(1+2" gives the same value as "(1+2)". */
        if (e->rc == ZWCC_OK && next(e) == ')')
            consume(e);
        --e->depth;
        return;
    }
    /* a bracket is no operand of its own: the first operand inside it is the first one */
    const int first = e->first;
    e->first = 0;
    /* An empty operand keeps the number 0 set above, so "=5+" gives 5 in a number field. */
    if (*e->length == 0)
        return;
    /* Nothing is consumed here. In a date field "=+30" therefore takes today as its left operand,
       and sum still finds the '+' and adds 30 days. */
    if (!isDigit(ch) && e->field.type == 'D') {
        *out = today();
        return;
    }
    char text[OPERAND_MAX + 1];
    int n = 0, colon = 0, dot = 0, comma = 0;
    while (*e->length > 0) {
        const char c = *e->p;
        if (!isDigit(c) && c != '.' && c != ',' && c != ':')
            break;
        if (n == OPERAND_MAX) {
            e->rc = SMARTEDIT_TOO_LONG;
            return;
        }
        colon |= c == ':';
        dot |= c == '.';
        comma |= c == ',';
        text[n++] = c;
        consume(e);
    }
    /* A colon decides first. Dots alone mean a date, but next to a comma they are grouping:
       "1.3.2019" is a date, "1.234,5" a number. */
    const Kind kind = colon ? KIND_TIME : dot && !comma ? KIND_DATE : KIND_NUMBER;
    /* "0." stands for today in any field and at any place; a bare "0" does so only as the first
       operand of a date field, so that "=5*0" still multiplies by zero. */
    if ((first && e->field.type == 'D' && n == 1 && text[0] == '0')
        || (n == 2 && text[0] == '0' && text[1] == '.')) {
        *out = today();
        return;
    }
    e->rc = kind == KIND_NUMBER ? convertNumber(text, n, out)
                                : convertDateOrTime(e, text, n, kind, out);
}

/* In a date field plain numbers count days, in a time field hours. */
static Operand asFieldUnit(const Evaluation *e, Operand o)
{
    if (o.kind != KIND_NUMBER)
        return o;
    if (e->field.type == 'D')
        return (Operand){ KIND_DATE, o.value * 1440 };
    if (e->field.type == 'T')
        return (Operand){ KIND_TIME, o.value * 60 };
    return o;
}

static void product(Evaluation *e, Operand *out)
{
    /* Factors keep their own kind here. Turning plain numbers into field units before sum would
       make both factors of "2*3" dates, and their product would be refused. */
    operand(e, out);
    if (e->rc != ZWCC_OK)
        return;
    const char op = next(e);
    if (op != '*' && op != '/')
        return;
    consume(e);
    Operand right;
    product(e, &right);
    if (e->rc != ZWCC_OK)
        return;
    if (out->kind != KIND_NUMBER && right.kind != KIND_NUMBER) {
        e->rc = SMARTEDIT_KINDS;
        return;
    }
    /* a zero divisor leaves an infinite value, which the field's conversion refuses */
    out->value = op == '*' ? out->value * right.value : out->value / right.value;
    if (out->kind == KIND_NUMBER)
        out->kind = right.kind;
}

static void sum(Evaluation *e, Operand *out)
{
    product(e, out);
    if (e->rc != ZWCC_OK)
        return;
    const char op = next(e);
    if (op != '+' && op != '-')
        return;
    consume(e);
    Operand right;
    sum(e, &right);
    if (e->rc != ZWCC_OK)
        return;
    /* Both sides are brought to minutes before they are compared and added: "=8:15+1,5" in a time
       field is 495 + 90 = 585 minutes, or 9:45. */
    const Operand left = asFieldUnit(e, *out);
    right = asFieldUnit(e, right);
    if (left.kind != right.kind) {
        e->rc = SMARTEDIT_KINDS;
        return;
    }
    out->kind = left.kind;
    out->value = op == '+' ? left.value + right.value : left.value - right.value;
}

/* Rounds half up; NOT_FINITE when the value has no integer in [low, high]. */
static int roundInto(double x, double low, double high, int64_t *result)
{
    /* The range test is negated so that NaN, for which both comparisons are false, is refused as
       well. Halves go upwards: 2.5 becomes 3 and -2.5 becomes -2. */
    const double rounded = floor(x + 0.5);
    if (!(rounded >= low && rounded <= high))
        return ZWCC_DECIMALS;
    *result = (int64_t)rounded;
    return ZWCC_OK;
}

static int writeResult(Evaluation *e, char *text, Operand result)
{
    const char type = e->field.type;
    unsigned char bytes[8];
    ZwccField from = { 1, 4, 'V', 0, { 0, 0 } };
    int64_t whole;
    if (type == 'D' || type == 'T') {
        if ((type == 'D' && result.kind == KIND_TIME) || (type == 'T' && result.kind == KIND_DATE))
            return SMARTEDIT_KIND_FOR_FIELD;
        /* A formula without a sum has not passed asFieldUnit, so a plain number gets its unit
           here: "=5" in a time field becomes 300 minutes. */
        const double x = result.kind == KIND_NUMBER ? result.value * (type == 'D' ? 1440 : 60)
                                                    : result.value;
        const int rc = type == 'D' ? roundInto(x, 0, 4294967295.0, &whole)
                                   : roundInto(x, -2147483648.0, 2147483647.0, &whole);
        if (rc != ZWCC_OK)
            return rc;
        if (type == 'T')
            from.type = 'U';
        for (int i = 0; i < 4; ++i)
            bytes[i] = (unsigned char)((uint64_t)whole >> (8 * i));
    } else {
        /* Other fields receive dates as days and times as hours: 8:15 is 495 minutes and becomes
           8.25. */
        double x = result.value;
        if (result.kind == KIND_DATE)
            x /= 1440;
        else if (result.kind == KIND_TIME)
            x /= 60;
        uint64_t bits;
        memcpy(&bits, &x, sizeof bits);
        for (int i = 0; i < 8; ++i)
            bytes[i] = (unsigned char)(bits >> (8 * i));
        from = (ZwccField){ 1, 8, 'r', 10, { 0, 0 } };
    }
    /* The field's position counts from the start of the buffer, so text is passed on and not the
       advanced e->p. */
    ZwccField field = e->field;
    return zwccConvert(&from, &field, bytes, text);
}

int smarteditEvaluate(char *text, int *length, ZwccField field)
{
    if (!text || !length || *length < 0)
        return ZWCC_NUMBER_CHARACTER;
    Evaluation e = { text, length, ZWCC_OK, 1, 0, field };
    if (*length > 0)
        consume(&e);
    Operand result;
    /* Characters left behind the formula are no error; the caller sees their number in *length. */
    sum(&e, &result);
    if (e.rc != ZWCC_OK)
        return e.rc;
    return writeResult(&e, text, result);
}
