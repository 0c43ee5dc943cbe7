/*
 * Hands the record to the base class, whose fields the accessors read.
 */
#include "model/krscon.h"

KrsCon::KrsCon() = default;

KrsCon::KrsCon(const char *record) : ZWQbcikrscon(record) {}

KrsCon::~KrsCon() = default;
