#include "records/zwqwlayout.h"

ZWQwlayout::ZWQwlayout(const char *command) : ZWQbcwlayout(command) {}
