/*
 * Keeps a vertical list of NetworkAppMetaView lines, one for each program number, with m_lines
 * finding a line by that number. A close request from a line is only passed on as
 * notifyCloseNetworkApp; the line stays until processRemoveNetworkApp is called.
 */
#include "view/networkappsoverview.h"

#include "model/networkappmeta.h"
#include "view/networkappmetaview.h"

#include <QSpacerItem>
#include <QVBoxLayout>

NetworkAppsOverView::NetworkAppsOverView(GlobalContext *context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("NetworkAppsOverView"));
    m_spacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding); // owned by the layout once added
    m_layout = new QVBoxLayout(this); // owned by the widget
    m_layout->setSpacing(2);
    m_layout->setContentsMargins(3, 3, 3, 3);
    setContentsMargins(0, 0, 0, 0);
    m_layout->addSpacerItem(m_spacer);
}

NetworkAppsOverView::~NetworkAppsOverView() = default;

void NetworkAppsOverView::processAddNetworkApp(QSharedPointer<NetworkAppMeta> appMeta)
{
    if (!appMeta)
        return;
    auto *line = new NetworkAppMetaView(m_context, appMeta, this); // owned by the overview
    connect(line, &NetworkAppMetaView::notifyCloseButtonTriggered, this, &NetworkAppsOverView::notifyCloseNetworkApp);
    line->setPalette(palette());
    // A program number that arrives again replaces its old line.
    if (NetworkAppMetaView *old = m_lines.take(appMeta->appId)) {
        m_layout->removeWidget(old);
        old->hide();
        // Deletion waits for the event loop, so a line can be dropped even while one of its own
        // signals is still being handled.
        old->deleteLater();
    }
    m_lines.insert(appMeta->appId, line);
    // Taking the expanding spacer out and adding it again keeps it the last item, so it fills the
    // space below the lines and holds them at the top.
    m_layout->removeItem(m_spacer);
    m_layout->addWidget(line, 0, Qt::AlignTop);
    m_layout->addSpacerItem(m_spacer);
}

void NetworkAppsOverView::processRemoveNetworkApp(int appId)
{
    NetworkAppMetaView *line = m_lines.take(appId);
    if (!line)
        return;
    m_layout->removeWidget(line);
    line->hide();
    line->deleteLater();
}
