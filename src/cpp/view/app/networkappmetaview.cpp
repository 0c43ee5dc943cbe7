/*
 * Shows one running program as a row of labels with two buttons and turns presses into signals. A
 * change of the shared description leads to processModelChanges, which rewrites the texts and ends
 * in updateMenuButton; a change of embedding goes to updateMenuButton directly. Both buttons share
 * one slot, which tells them apart by a value in the event record. Closing is only requested with
 * the program's number, and the window commands are emitted as signals of the description, so this
 * code touches no program window itself. Context and description may both be null.
 */
#include "view/app/networkappmetaview.h"

#include "engine/dynamiczwstyle.h"
#include "model/networkappmeta.h"
#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "view/elements/styledbutton.h"
#include "view/lists/menu.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>

#include <cstring>

NetworkAppMetaView::NetworkAppMetaView(GlobalContext *context, QSharedPointer<NetworkAppMeta> meta, QWidget *parent)
    : QFrame(parent)
    , m_context(context)
    , m_meta(std::move(meta))
{
    m_number = new QLabel(this); // owned by the line
    m_number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_name = new QLabel(this); // owned by the line
    m_state = new QLabel(this); // owned by the line
    auto *layout = new QHBoxLayout(this); // owned by the line
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    const int appId = m_meta ? m_meta->appId : 0;
    m_menuButton = new StyledButton(1, 180, text(65, false), 1, appId, context, -1, this); // owned by the line
    m_menuButton->setObjectName(QStringLiteral("windowMenuButton"));
    // The fourth argument is 0 here and 1 for the menu button; processButtonTriggered takes the
    // event value 0 as the request to close.
    m_closeButton = new StyledButton(11, 45, text(180, false), 0, appId, context, -1, this); // owned by the line
    m_closeButton->setObjectName(QStringLiteral("closeButton"));

    layout->addWidget(m_number, 0, Qt::AlignLeft | Qt::AlignBaseline);
    // Only the name has a stretch factor, so it takes the spare width and the buttons stay at the
    // right.
    layout->addWidget(m_name, 5, Qt::AlignLeft | Qt::AlignBaseline);
    layout->addWidget(m_state, 0, Qt::AlignLeft | Qt::AlignBaseline);
    layout->addWidget(m_menuButton, 0, Qt::AlignRight | Qt::AlignBaseline);
    layout->addWidget(m_closeButton, 0, Qt::AlignRight | Qt::AlignBaseline);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setMaximumHeight(20);

    connect(m_closeButton, &StyledButton::sendEvent, this, &NetworkAppMetaView::processButtonTriggered);
    connect(m_menuButton, &StyledButton::sendEvent, this, &NetworkAppMetaView::processButtonTriggered);
    if (m_meta) {
        // With this line as receiver, Qt drops the connections when the line is destroyed, even if
        // others still hold the description.
        connect(m_meta.data(), &NetworkAppMeta::notifyDataChanged, this, &NetworkAppMetaView::processModelChanges);
        connect(m_meta.data(), &NetworkAppMeta::isEmbedded, this, &NetworkAppMetaView::processViewIsEmbeddedInTab);
    }
    // The signals report later changes only, so the first texts and the button state must be set
    // here.
    processModelChanges();
}

NetworkAppMetaView::~NetworkAppMetaView() = default;

QString NetworkAppMetaView::text(int number, bool longText) const
{
    if (!m_context)
        return QString();
    return longText ? m_context->trl(number) : m_context->tr(number);
}

QString NetworkAppMetaView::numberText() const { return m_number->text(); }
QString NetworkAppMetaView::nameText() const { return m_name->text(); }
QString NetworkAppMetaView::stateText() const { return m_state->text(); }
bool NetworkAppMetaView::isWindowMenuEnabled() const { return m_menuButton->isEnabled(); }

void NetworkAppMetaView::processButtonTriggered(const bcallTyp &event)
{
    qint32 evsub = 0;
    // Reads bytes 12 to 15 in host order; copying them avoids any demand on the alignment of the
    // record.
    std::memcpy(&evsub, event.bytes + 12, sizeof evsub);
    if (evsub == 0) {
        if (m_meta)
            emit notifyCloseButtonTriggered(m_meta->appId);
        return;
    }
    openWindowMenu();
}

void NetworkAppMetaView::setTextFont(const QFont &font)
{
    for (QLabel *label : {m_number, m_name, m_state})
        label->setFont(font);
}

QFont NetworkAppMetaView::textFont() const
{
    return m_name->font();
}

void NetworkAppMetaView::setLinePalette(const QPalette &palette)
{
    setPalette(palette);
    for (QLabel *label : {m_number, m_name, m_state})
        label->setPalette(palette);
}

void NetworkAppMetaView::processModelChanges()
{
    if (!m_meta)
        return;
    // Program 7 is shown as "7 :".
    m_number->setText(QString::number(m_meta->appId) + QStringLiteral(" :"));
    m_name->setText(m_meta->name);
    setToolTip(m_meta->toolTipText);
    m_state->setText(m_context ? m_context->appStateText(m_meta->state) : QString());
    m_closeButton->setToolTipText(text(180, true));
    // The state may have passed WaitingForStart, so the menu button has to be judged again after
    // each change.
    updateMenuButton();
}

void NetworkAppMetaView::updateMenuButton()
{
    // Nothing to show before the program runs, and a tab has no windows of its own.
    const bool running = m_meta && m_meta->state > krsGlobals::WaitingForStart;
    // A running program with its own window gives 0; once it is embedded the result is 3, and
    // leaving the tab brings back 0.
    m_menuButton->setButtonState(running && !m_embedded ? 0 : 3);
    m_menuButton->update();
}

void NetworkAppMetaView::processViewIsEmbeddedInTab(bool value)
{
    if (m_embedded == value)
        return;
    // Kept apart from the program's state: a program embedded before it runs still gets 3 when it
    // starts.
    m_embedded = value;
    updateMenuButton();
}

void NetworkAppMetaView::openWindowMenu()
{
    // The menu lives on the stack and owns its actions, so they and their connections end with
    // this call.
    Menu menu(m_context, this);
    if (m_context) {
        if (m_context->getStyle())
            menu.setStyle(m_context->getStyle());
        menu.setMenuFont(m_context->font(-6, -1));
    }
    const auto add = [&](int number, void (NetworkAppMetaView::*slot)()) {
        QAction *action = menu.addAction(text(number, false));
        action->setToolTip(text(number, true));
        connect(action, &QAction::triggered, this, slot);
    };
    add(127, &NetworkAppMetaView::minimizeView);
    add(72, &NetworkAppMetaView::showView);
    add(73, &NetworkAppMetaView::showViewAtZero);
    // Blocks until the menu closes. With the cursor at (200, 300) it is asked to open at (210,
    // 310).
    menu.exec(QCursor::pos() + QPoint(10, 10));
}

void NetworkAppMetaView::minimizeView()
{
    if (m_meta)
        emit m_meta->minimizeView();
}

void NetworkAppMetaView::showView()
{
    // The same signal serves both show commands; showViewAtZero differs only in passing true.
    if (m_meta)
        emit m_meta->showView(false);
}

void NetworkAppMetaView::showViewAtZero()
{
    if (m_meta)
        emit m_meta->showView(true);
}
