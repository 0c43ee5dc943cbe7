#pragma once

#include "view/windows/framefocusresponsibleinterface.h"

#include <QSize>
#include <QString>

class GElement;
class QWidget;
class ZWQobject;
struct FormContext;

// What every inner layout of a form layout element offers to its layout element, to the form
// content widget and to the other inner layouts. Lengths in millimetres are doubles, pixel
// values ints. The implementing widget class also carries the signals notifyGeometryUpdated(),
// makeEnsureVisible(QPoint), changedHeight(int), changedWidth(int),
// notifyShowOverlayPicture(QString, bool, uint) and the slots processChangeWidth(int) and
// processChangeHeight(int).
class InnerLayoutInterface : public virtual FrameFocusResponsibleInterface
{
public:
    ~InnerLayoutInterface() override;

    // Takes the 288 bytes of a layout record (g/9) again.
    virtual void setLayoutRecord(const ZWQobject &record) = 0;
    virtual QWidget *layoutWidget() = 0;
    virtual QSize sizeHint() const = 0;
    virtual QSize minimumSizeHint() const = 0;
    virtual int elementCount(bool withoutSubLayouts) const = 0;
    virtual int subLayoutCount() const = 0;
    // The layout keeps the element without owning it.
    virtual bool addElement(GElement *element) = 0;
    // False, with the reason in *log, when the layout has no such element.
    virtual bool removeElement(quint8 recordType, qint32 evsub, QString *log) = 0;
    // The delete range of a layout command (g/1).
    virtual void processDeleteCommand(const ZWQobject &command) = 0;
    virtual bool removeEvsub(qint32 evsub) = 0;
    virtual GElement *findElement(quint8 recordType, qint32 evsub) const = 0;
    // A cursor record (w/3); false, with the reason in *log, when the kind has no cursor.
    virtual bool processCursor(const ZWQobject &cursor, QString *log) = 0;
    virtual void updateLayoutOptions() = 0;
    // Places the elements for the available size; true when it placed anything.
    virtual bool placeElements(QSize available, quint16 leadFlags, bool deep) = 0;
    virtual void calculateSize() = 0;
    virtual void setLayoutCell(int line, int index) = 0;
    virtual void setLayoutOptionA(bool cursorMode) = 0;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual void lineCounts(int *lines, int *perLine, int *last) const = 0;
    virtual bool findLastVisibleElement(double top, double bottom, quint8 *recordType,
                                        qint32 *evsub, qint32 *parlayevnr) = 0;
    virtual void setFormContext(FormContext *context) = 0;
    virtual FormContext *formContext() const = 0;
    virtual void setCaptionOffset(double mm) = 0;
    virtual void applyLayoutOptions(quint32 options, int captionPixels) = 0;
    virtual void markSizesDirty() = 0;
    virtual int maxCaptionWidth(bool withSubLayouts) const = 0;
    virtual int captionColumnPixels() const = 0;
    virtual int inputColumnPixels() const = 0;
    virtual void setCaptionWidth(int pixels) = 0;
    // True when a new placement is needed.
    virtual bool setDisabled(bool disabled) = 0;
    virtual void processSubLayouts(bool closed) = 0;
    virtual bool elementPosition(quint8 recordType, qint32 evsub, double *x) = 0;
    // abst and rand of the given layout record.
    virtual void setMargins(const ZWQobject &layoutRecord) = 0;
    virtual void inheritOptions(const ZWQobject &layoutRecord) = 0;
    // The layout element's rectangle record (g/4) describing the background; not owned.
    virtual void setBackgroundPattern(const ZWQobject *rect) = 0;
    // A received table font (g/16).
    virtual void processLaybr(const ZWQobject &laybr) = 0;
    virtual void processIconUpdate(const QString &name) = 0;
    virtual void processLinearOption() = 0;
    virtual double firstElementValue() const = 0;
    virtual void setMouseSuspended(bool suspended) = 0;
    virtual void setFocusSuspended(bool suspended) = 0;
    virtual void updateColors() = 0;
    virtual void updateFrameStyle() = 0;
    virtual void updateFonts() = 0;
    virtual void updateDesign() = 0;
    virtual void updateTranslations() = 0;
    virtual void saveScrollPositions() = 0;
    virtual bool needsRecalculation(bool deep) const = 0;
    // Whether the geometry changed since the last call.
    virtual bool isRecalculationPending() = 0;
    virtual bool childNeedsRelayout() const = 0;
    virtual void resizeSubLayouts() = 0;
    virtual void connectSizeSignals(InnerLayoutInterface *partner) = 0;
    virtual void setElementOption(bool reserveWidth, bool reserveHeight) = 0;
    virtual bool findText(quint8 typeFilter, int caseSensitivity, const QString &text,
                          int direction) = 0;
    virtual bool findAgain(int direction) = 0;
    virtual void processChangeWidth(int sizeHintWidth) = 0;
    virtual void processChangeHeight(int sizeHintHeight) = 0;
};
