#pragma once

#include "engine/headersearchsection.h"
#include "records/bcalltyp.h"

#include <QHeaderView>

// The column header of the server's lists: Ctrl and a left click chooses the search column,
// the end of a border drag is announced once, and every other click becomes a partly filled
// event record that the owning window completes and sends.
class HeaderView : public QHeaderView, public HeaderSearchSection
{
    Q_OBJECT

public:
    explicit HeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

    // -1 is the search section while none is chosen: a Ctrl+click beside the sections then
    // reports once that nothing is chosen.
    bool isSearchSection(int section) const override { return section == m_searchSection; }
    int searchSection() const { return m_searchSection; }
    void toggleSearchSection(int section);

signals:
    void sectionTriggered(int section, const bcallTyp &event);
    void notifySectionSelectedForSearch(int section, bool selected);
    void sectionDidChangeSize();

public slots:
    void sectionDidResize(int section, int oldSize, int newSize);
    void processSectionSelectedForSearch(int section, bool selected);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void repaintSection(int section);

    bool m_leftPressed = false;
    bool m_resizeDragged = false;
    bool m_sectionResized = false;
    int m_searchSection = -1;
};
