#include "records/zwqwcur.h"

ZWQwcur::ZWQwcur(const char *command) : ZWQbcwcur(command) {}
