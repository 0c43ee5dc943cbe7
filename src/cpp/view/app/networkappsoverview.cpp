/*
 * Keeps a column of program lines, with m_lines holding one line per program number. New lines
 * take the current font and palette, and the context's model signal later renews both on the
 * existing ones. A close request is only passed on; the line stays until processRemoveNetworkApp
 * is called.
 */
#include "view/app/networkappsoverview.h"

#include "model/colormodel.h"
#include "model/networkappmeta.h"
#include "view/app/networkappmetaview.h"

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
    if (context)
        connect(context, &GlobalContext::notifyModelReceived, this, &NetworkAppsOverView::processModelUpdate);
}

NetworkAppsOverView::~NetworkAppsOverView() = default;

void NetworkAppsOverView::processAddNetworkApp(QSharedPointer<NetworkAppMeta> appMeta)
{
    if (!appMeta)
        return;
    auto *line = new NetworkAppMetaView(m_context, appMeta, this); // owned by the overview
    connect(line, &NetworkAppMetaView::notifyCloseButtonTriggered, this, &NetworkAppsOverView::notifyCloseNetworkApp);
    if (m_context)
        line->setTextFont(m_context->font(-1, -1));
    line->setLinePalette(palette());
    // A program number that arrives again replaces its old line.
    if (NetworkAppMetaView *old = m_lines.take(appMeta->appId)) {
        // The replacement goes to the bottom: if 4 arrives again among 3, 4, 5, the order becomes
        // 3, 5, 4.
        m_layout->removeWidget(old);
        old->hide();
        // Deletion waits for the event loop, so the old line is hidden first and may still finish
        // a signal of its own.
        old->deleteLater();
    }
    m_lines.insert(appMeta->appId, line);
    // removeItem hands the spacer back undeleted; adding it again behind the new line keeps the
    // free space below all lines.
    m_layout->removeItem(m_spacer);
    m_layout->addWidget(line, 0, Qt::AlignTop);
    m_layout->addSpacerItem(m_spacer);
}

void NetworkAppsOverView::processRemoveNetworkApp(int appId)
{
    // An unknown number yields null, so removing a program twice does nothing.
    NetworkAppMetaView *line = m_lines.take(appId);
    if (!line)
        return;
    m_layout->removeWidget(line);
    line->hide();
    line->deleteLater();
}

void NetworkAppsOverView::processModelUpdate(GlobalContext::ContextModelType modelType,
                                             GlobalContext::ContextChangeType, const QString &)
{
    if (!m_context)
        return;
    if (modelType == GlobalContext::ClientConfiguration || modelType == GlobalContext::Fonts) {
        const QFont font = m_context->font(-1, -1);
        for (NetworkAppMetaView *line : qAsConst(m_lines))
            line->setTextFont(font);
    } else if (modelType == GlobalContext::Colors) {
        QPalette colours = palette();
        m_context->getColorModel().setPalette(0, colours);
        // Also stored on the overview itself, because processAddNetworkApp reads this palette for
        // later lines.
        setPalette(colours);
        for (NetworkAppMetaView *line : qAsConst(m_lines))
            line->setLinePalette(colours);
    }
}
