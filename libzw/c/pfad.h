/* Turns the path of a script include file into a Windows path ('\' separators), replacing
 * a leading environment variable or the prefix named by PFADKONV ("prefix:replacement" or
 * "prefix replacement"). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PFADKONV_PATH_MAX = 260,  /* characters of a converted path, quotes not counted */
    PFADKONV_OUT_SIZE = 263,  /* bytes the output needs: path, two quotes, NUL */
    PFADKONV_WORK_SIZE = 1024 /* longer texts are cut */
};

enum {
    PFADKONV_REQUOTE = 0x1,    /* enclose in double quotes again when the text had them */
    PFADKONV_QUOTE_BLANKS = 0x2 /* enclose in double quotes when the path has a blank */
};

/* Converts text into the NUL-ended path out, which must hold PFADKONV_OUT_SIZE bytes.
 * count > 0 takes at most count characters, 0 the text up to its NUL, -1 stops at the first
 * blank outside double quotes, -2 at the first two blanks in a row outside double quotes. */
void pfadkonv(const char *text, char *out, int count, int flags);

/* Makes the next pfadkonv read PFADKONV again (it is read once and kept); for tests. */
void pfadkonvReload(void);

#ifdef __cplusplus
}
#endif
