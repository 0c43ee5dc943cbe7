/* Completion of dates and times typed in short form ("1.3." becomes "01.03.2019", "930"
 * becomes "09:30") into the full text form of a field. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Completes the text of textLength characters as a date (letter 'D') or a time ('T') and
 * writes the form over the start of the text, or of copy when it is given (the text is then
 * first copied there). The written buffer must hold max(outputLength, textLength) bytes.
 * Returns the number of characters written, -1 for input that cannot be completed (the text
 * is then unchanged) or another letter. */
int fordat(char letter, int outputLength, char *text, int textLength, char *copy);

/* Writes exactly outputLength characters: 'dd.mm.yyyy' (8: 'dd.mm.yy', 5: 'dd.mm'), blank-padded
 * beyond 10. "+n" and "-n" are n days after or before today. */
int fordatDate(int outputLength, char *text, int textLength);

/* Writes 'hh:mm' (its last outputLength characters when longer) and blanks up to
 * outputLength; returns the smaller of outputLength and the length of the form. */
int fordatTime(int outputLength, char *text, int textLength);

#ifdef __cplusplus
}
#endif
