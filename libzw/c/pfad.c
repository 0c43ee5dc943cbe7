#include "pfad.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

static const char pfadIdent[] __attribute__((used)) = "@(#) V1.0 2026-12-14 pfad.c";

/* PFADKONV, read once: prefix and replacement. */
static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
static int s_loaded;
static int s_active;
/* A longer prefix could never match a text cut at the work buffer; no more of the replacement
 * than a path holds can reach the output. */
static char s_prefix[PFADKONV_WORK_SIZE + 1];
static char s_replacement[PFADKONV_PATH_MAX + 1];

static int isSeparator(char c)
{
    return c == '/' || c == '\\';
}

static void loadSetting(void)
{
    s_loaded = 1;
    s_active = 0;
    const char *value = getenv("PFADKONV");
    if (!value || !*value)
        return;
    size_t split = strcspn(value, " :");
    if (value[split] == '\0')
        return;
    if (split >= sizeof s_prefix)
        return;
    size_t restLength = strlen(value + split + 1);
    if (restLength >= sizeof s_replacement)
        restLength = sizeof s_replacement - 1;
    memcpy(s_prefix, value, split);
    s_prefix[split] = '\0';
    /* The prefix stays as written: it is compared with the text after the text's
     * separators became '\', so a prefix written with '/' never matches. */
    memcpy(s_replacement, value + split + 1, restLength);
    s_replacement[restLength] = '\0';
    s_active = 1;
}

void pfadkonvReload(void)
{
    pthread_mutex_lock(&s_lock);
    s_loaded = 0;
    pthread_mutex_unlock(&s_lock);
}

/* Copies the text into work as step 2 of the conversion says; returns its length and
 * whether double quotes were removed. */
static size_t readText(const char *text, int count, char *work, int *hadQuotes)
{
    size_t length = 0;
    int quoted = 0;
    *hadQuotes = 0;
    for (size_t i = 0; text[i] != '\0' && length < PFADKONV_WORK_SIZE; ++i) {
        if (count > 0 && i >= (size_t)count)
            break;
        char c = text[i];
        if (!quoted && c == ' ') {
            if (count == -1)
                break;
            if (count == -2 && text[i + 1] == ' ')
                break;
        }
        if (c == '"') {
            quoted = !quoted;
            *hadQuotes = 1;
            continue;
        }
        work[length++] = isSeparator(c) ? '\\' : c;
    }
    while (length > 0 && work[length - 1] == ' ')
        --length;
    work[length] = '\0';
    return length;
}

/* A path that begins with a digit and two '\' loses these three characters. A variable's value
 * is looked at before its '/' become '\', so "1//x" in a value stays as it is. */
static const char *skipDrivePrefix(const char *path)
{
    if (path[0] >= '0' && path[0] <= '9' && path[1] == '\\' && path[2] == '\\')
        return path + 3;
    return path;
}

/* Appends at most the room left up to PFADKONV_PATH_MAX characters. */
static size_t append(char *out, size_t length, const char *text, size_t textLength)
{
    size_t room = PFADKONV_PATH_MAX - length;
    if (textLength > room)
        textLength = room;
    memcpy(out + length, text, textLength);
    return length + textLength;
}

void pfadkonv(const char *text, char *out, int count, int flags)
{
    char work[PFADKONV_WORK_SIZE + 1];
    int hadQuotes;
    size_t workLength = readText(text, count, work, &hadQuotes);

    char prefix[sizeof s_prefix];
    char replacement[sizeof s_replacement];
    int active;
    pthread_mutex_lock(&s_lock);
    if (!s_loaded)
        loadSetting();
    active = s_active;
    if (active) {
        memcpy(prefix, s_prefix, sizeof prefix);
        memcpy(replacement, s_replacement, sizeof replacement);
    }
    pthread_mutex_unlock(&s_lock);

    /* The path is built in out + 1 so that a leading quote can be added without a move. */
    char *path = out + 1;
    size_t length = 0;
    size_t componentLength = strcspn(work, "\\.");
    char component[PFADKONV_WORK_SIZE + 1];
    memcpy(component, work, componentLength);
    component[componentLength] = '\0';
    const char *variable = componentLength > 0 ? getenv(component) : NULL;
    size_t prefixLength = active ? strlen(prefix) : 0;

    if (variable && *variable) {
        const char *value = skipDrivePrefix(variable);
        length = append(path, length, value, strlen(value));
        length = append(path, length, work + componentLength, workLength - componentLength);
    } else if (active && strncmp(work, prefix, prefixLength) == 0
               && (work[prefixLength] == '\0' || work[prefixLength] == '\\'
                   || work[prefixLength] == '.')) {
        length = append(path, length, replacement, strlen(replacement));
        length = append(path, length, work + prefixLength, workLength - prefixLength);
    } else {
        const char *plain = skipDrivePrefix(work);
        length = append(path, length, plain, strlen(plain));
    }
    for (size_t i = 0; i < length; ++i) {
        if (path[i] == '/')
            path[i] = '\\';
    }

    int quote = ((flags & PFADKONV_REQUOTE) && hadQuotes)
                || ((flags & PFADKONV_QUOTE_BLANKS) && memchr(path, ' ', length) && path[0] != '"');
    if (quote) {
        out[0] = '"';
        out[length + 1] = '"';
        out[length + 2] = '\0';
    } else {
        memmove(out, path, length);
        out[length] = '\0';
    }
}
