#pragma once

#include "records/zwqrecords.h"

class ErrorNotifier;
class GlobalContext;
class SpecialAppModelContainer;

// The element designs of the design record (s/2): per element kind the frame style, corner
// radius and frame width of frame records and the pattern kind of pattern records, plus the
// sizes and styles the widget style reads by offset. Lengths are snapped to whole pixels when
// the model is built.
class DesignModel : public ZWQbcsmoddes
{
public:
    DesignModel();
    DesignModel(const char *record, GlobalContext *context);
    DesignModel(const DesignModel &other, SpecialAppModelContainer *container);
    DesignModel(const DesignModel &other) = default;
    DesignModel &operator=(const DesignModel &other) = default;
    ~DesignModel() override;

    void setNotifier(ErrorNotifier *notifier) { m_notifier = notifier; }
    void setContainer(SpecialAppModelContainer *container) { m_container = container; }

    // Frame style (byte 8), corner radius (double 40) and frame width (double 48) of a frame
    // record (g/6); an unknown kind is reported (223) and leaves the record untouched.
    void setFrameDesign(int kind, ZWQobject &frame) const;
    // Pattern kind (byte 8) and, where the kind has one, corner radius (double 32) of a pattern
    // record (g/4). Buttons (kind 8) take theirs from the button model.
    void setPatternDesign(int kind, ZWQobject &pattern, bool variant) const;
    // A copy of the program's design record (s/9); an empty record without a program model.
    ZWQbcsprofab programRecord(int appId) const;
    void setProgramFrameDesign(int appId, ZWQobject &frame) const;
    bool hasProgramModel(int appId) const;

private:
    void reportUnknownKind(int kind) const;

    ErrorNotifier *m_notifier = nullptr;
    SpecialAppModelContainer *m_container = nullptr;
};
