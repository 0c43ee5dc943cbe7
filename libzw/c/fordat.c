/* Short-form date and time input completed into the full text form of a field. */
#include "fordat.h"

#include "zwcpy.h"
#include "zwzeit.h"

#include <string.h>

/* Completes abbreviated dates and times inside the caller's buffer. fordat picks the path by its
   letter, and the date path splits again into an offset from today and typed digits. Each path
   finishes parsing and builds its form in local arrays before it writes to the buffer, which is
   why refused input leaves the text as it was. The functions share no changing state and need no
   order of calls. */
static const char fordatIdent[] __attribute__((used)) = "@(#) V1.0 2019-03-15 fordat.c";

/* Day number of 31.12.9999: relative dates must stay within four-digit years. */
#define LAST_DAY 3652439LL
/* A time text longer than this is no time a user typed. */
#define TIME_TEXT_MAX 60

static int isDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

/* "+n" / "-n": today plus or minus n days as dd.mm.yyyy. */
static int relativeDate(const char *text, int n, int64_t now, char result[10])
{
    int64_t days = 0;
    /* Stops at the first non-digit, so a bare sign gives today. Testing the limit after each digit
       keeps a long digit string from overflowing days or the product with 1440. */
    for (int i = 1; i < n && isDigit(text[i]); ++i) {
        days = days * 10 + (text[i] - '0');
        if (days > LAST_DAY)
            return -1;
    }
    /* whole days of minutes keep the date right across daylight-saving changes */
    const int64_t count = now + (text[0] == '-' ? -days : days) * 1440;
    if (count < 1440 || count > (LAST_DAY + 1) * 1440 - 1)
        return -1;
    zwzeitMinutesToDate(count, result, 10, ZWZEIT_DDMMYYYY | 0x2400);
    return 0;
}

/* Fills from the right with leading zeros and writes no NUL; digits beyond the width are dropped. */
static void put(char *p, int64_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = (char)('0' + value % 10);
        value /= 10;
    }
}

/* The digits of a short date laid into the template of their count. */
static int shortDate(const char *text, int n, int64_t now, char result[10])
{
    char d[9];
    int a = 0, separators = 0;
    for (int i = 0; i < n && text[i] != ' '; ++i) {
        const char ch = text[i];
        if (isDigit(ch)) {
            if (a == 8)
                return -1;
            d[a++] = ch;
        } else if (ch == ',' || ch == '.' || ch == ':') {
            if (a > 5)
                return -1;
            /* An empty day or month counts as 01: "1.." collects the digits 0101. */
            if (a == 0 && separators == 0) {
                d[a++] = '0';
                d[a++] = '1';
            } else if (a == 2 && separators > 0) {
                d[a++] = '0';
                d[a++] = '1';
            } else if ((a == 1 && separators == 0) || a == 3) {
                /* A lone digit before a separator gets a zero in front, so "1.3." collects 0103
                   and later digits land in the year. */
                d[a] = d[a - 1];
                d[a - 1] = '0';
                ++a;
            }
            ++separators;
        } else {
            return -1;
        }
    }
    if (a == 1 && d[0] == '0') {
        memset(d, '0', 8);
        a = 8;
    }
    if (a == 0)
        return -1;
    /* The value is used as yyyymmdd: 20190315 / 100 % 100 gives month 3, and / 10000 gives 2019. */
    const int64_t ymd = zwzeitMinutesToYmd(now, 0);
    memcpy(result, "00.00.0000", 10);
    if (a == 1) {
        result[1] = d[0];
    } else {
        result[0] = d[0];
        result[1] = d[1];
    }
    if (a <= 2) {
        put(result + 3, ymd / 100 % 100, 2);
    } else if (a == 3) {
        result[4] = d[2];
    } else {
        result[3] = d[2];
        result[4] = d[3];
    }
    /* The digit count decides the year: up to four digits take the current one, a fifth follows
       "200", and two year digits split at 50 ("49" is 2049, "50" is 1950). */
    switch (a) {
    case 5:
        memcpy(result + 6, "200", 3);
        result[9] = d[4];
        break;
    case 6:
        memcpy(result + 6, d[4] < '5' ? "20" : "19", 2);
        memcpy(result + 8, d + 4, 2);
        break;
    case 7:
        result[6] = '2';
        memcpy(result + 7, d + 4, 3);
        break;
    case 8:
        memcpy(result + 6, d + 4, 4);
        break;
    default:
        put(result + 6, ymd / 10000, 4);
        break;
    }
    return 0;
}

int fordatDate(int outputLength, char *text, int textLength)
{
    if (!text || outputLength < 0 || textLength < 0)
        return -1;
    char result[10];
    const int64_t now = zwzeitNowMinutes(NULL);
    const int relative = textLength > 0 && (text[0] == '+' || text[0] == '-');
    if ((relative ? relativeDate(text, textLength, now, result)
                  : shortDate(text, textLength, now, result)) != 0)
        return -1;
    if (outputLength == 8)
        memcpy(result + 6, result + 8, 2);
    const int n = outputLength < 10 ? outputLength : 10;
    memcpy(text, result, (size_t)n);
    memset(text + n, ' ', (size_t)(outputLength - n));
    return outputLength;
}

int fordatTime(int outputLength, char *text, int textLength)
{
    if (!text || outputLength < 0 || textLength < 0)
        return -1;
    char s[TIME_TEXT_MAX];
    int k = 0, separator = -1;
    for (int i = 0; i < textLength && text[i] != ' ' && text[i] != '\0'; ++i) {
        const char ch = text[i];
        if (k == TIME_TEXT_MAX)
            return -1;
        if (ch == ',' || ch == '.' || ch == ':')
            separator = k;
        else if (!isDigit(ch))
            return -1;
        s[k++] = ch;
    }
    /* The longest form is 59 characters before a final separator plus ":00", 62 in all, so it
       fits. */
    char form[TIME_TEXT_MAX + 4];
    int f = 0;
    if (separator >= 0) {
        if (separator == 0) {
            form[f++] = '0';
            form[f++] = '0';
        } else if (separator == 1) {
            form[f++] = '0';
            form[f++] = s[0];
        } else {
            memcpy(form, s, (size_t)separator);
            f = separator;
        }
        form[f++] = ':';
        const int after = k - separator - 1;
        /* Minutes after a separator fill from the left: "9.5" becomes "09:50". Digits past the
           second are ignored. */
        form[f++] = after == 0 ? '0' : s[separator + 1];
        form[f++] = after < 2 ? '0' : s[separator + 2];
    } else if (k <= 2) {
        /* One or two digits alone are minutes, so "5" gives "00:05"; empty input gives "00:00",
           where a date is refused. */
        memcpy(form, "00:00", 5);
        f = 5;
        if (k == 1)
            form[4] = s[0];
        else if (k == 2)
            memcpy(form + 3, s, 2);
    } else {
        /* The last two digits are minutes, the rest hours: "930" gives "09:30", "12345" gives
           "123:45". */
        if (k == 3)
            form[f++] = '0';
        memcpy(form + f, s, (size_t)(k - 2));
        f += k - 2;
        form[f++] = ':';
        form[f++] = s[k - 2];
        form[f++] = s[k - 1];
    }
    /* Cutting from the left keeps the minutes: "09:30" in four characters is "9:30". */
    if (f > outputLength) {
        memcpy(text, form + f - outputLength, (size_t)outputLength);
        return outputLength;
    }
    memcpy(text, form, (size_t)f);
    memset(text + f, ' ', (size_t)(outputLength - f));
    return f;
}

int fordat(char letter, int outputLength, char *text, int textLength, char *copy)
{
    if (!text || textLength < 0)
        return -1;
    /* The copy is made before the letter is looked at, so it happens even when -1 follows. */
    if (copy) {
        if (textLength > 0)
            cpy(copy, textLength, text, textLength);
        text = copy;
    }
    if (letter == 'D')
        return fordatDate(outputLength, text, textLength);
    if (letter == 'T')
        return fordatTime(outputLength, text, textLength);
    return -1;
}
