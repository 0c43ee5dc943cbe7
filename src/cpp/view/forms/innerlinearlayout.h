#pragma once

#include "records/bcrlaybrtyp.h"
#include "view/forms/innerlayoutbase.h"

#include <QFont>

#include <QVector>

class Gtlist;

// The inner layout that lines its elements up one after another: side by side (HOR) or from
// top to bottom (VER and the other linear kinds), with stretchable sub-layouts sharing the free
// room. A table layout (LIH) gives its text lists one font and common column widths and tells
// the server the font it reduced to. GUI thread.
class InnerLinearLayout : public InnerLayoutBase
{
    Q_OBJECT

public:
    static constexpr int LaybrSize = 560;

    InnerLinearLayout(GlobalContext *context, int appId, const char *record, QWidget *parent);
    ~InnerLinearLayout() override;

    bool addElement(GElement *element) override;
    bool placeElements(QSize available, quint16 leadFlags, bool deep) override;
    void calculateSize() override;
    int rowCount() const override;
    int columnCount() const override;
    void setCaptionWidth(int pixels) override;
    void processLaybr(const ZWQobject &laybr) override;
    void processLinearOption() override;
    void clearElements() override;
    void dropOnElement(GElement *target, QMouseEvent *event) override;

    const QVector<int> &columnWidths() const { return m_columnWidths; }
    const QVector<int> &columnOwners() const { return m_columnOwners; }
    const char *laybrRecord() const { return m_laybr; }
    bool hasSharedFont() const { return m_sharedFontValid; }
    QFont sharedFont() const { return m_sharedFont; }
    // Adds a to the column widths: an equal share to all but the last, the rest to the last.
    static void distributeSurplus(QVector<int> &widths, int a);

signals:
    void sendLaybr(const bcrlaybrTyp &rlaybr);

private:
    bool isHorizontal() const;
    void addTextList(Gtlist *list);
    // Raises the column widths to the list's cells (not for joined runs).
    void raiseColumns(Gtlist *list, int index, bool takeMetrics);
    // Shared font, common columns and, for a table too wide, a reduced font told to the server.
    void alignTable();
    bool reduceTableFont(int available);
    int columnSum() const;
    double placeLinear(quint16 leadFlags);
    template <typename T>
    T laybrValue(int offset) const;
    template <typename T>
    void setLaybrValue(int offset, T value);

    QVector<int> m_columnWidths;
    QVector<int> m_columnOwners;
    alignas(8) char m_laybr[LaybrSize] = {};
    bool m_sharedFontValid = false;
    QFont m_sharedFont;
    QVector<int> m_columnDecimals;
    bool m_hasAutoSizeElement = false;
};
