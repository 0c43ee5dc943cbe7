#pragma once

#include "records/zwqrecords.h"

// The client configuration (i/1): how the keyboard focus moves between elements and groups,
// which elements take it, the font and symbol scale factors and the names of the design
// models in use. The focus questions are asked at every focus move, so a new configuration
// takes effect at the next key press.
class KrsCon : public ZWQbcikrscon
{
public:
    KrsCon();
    explicit KrsCon(const char *record);
    KrsCon(const KrsCon &other) = default;
    KrsCon &operator=(const KrsCon &other) = default;
    ~KrsCon() override;

    // Focus mode at the end of a group (flag bits 0-1): 0 leave to the parent group, 1 move on
    // to the next group, 2 stay in the group, 3 wrap to the group's first element.
    int focusMode() const { return focusFlags() & 0x03; }
    bool focusToNextGroup() const { return focusMode() == 1; }
    bool focusKeepInGroup() const { return focusFlags() & 0x02; }
    bool focusWrapAround() const { return focusMode() == 3; }
    bool buttonsFocusable() const { return focusFlags() & 0x04; }
    bool allElementsFocusable() const { return focusFlags() & 0x08; }

    double fontScaleFactor() const { return value<double>(16); }
    double symbolScaleFactor() const { return value<double>(24); }
    QString colorModelName() const { return text(2); }
    QString serverProgramName() const { return text(4); }
    QString fontModelName() const { return text(5); }
    QString iconModelName() const { return text(7); }

private:
    quint8 focusFlags() const { return value<quint8>(10); }
};
