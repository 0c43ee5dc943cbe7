#include "records/zwqglayout.h"

ZWQglayout::ZWQglayout(const char *command) : ZWQbcglayout(command) {}
