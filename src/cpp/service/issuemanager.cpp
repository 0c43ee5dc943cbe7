/*
 * Queues the messages of one application and opens a window for them one after another. Incoming
 * issues and server records are sorted into three queues, and showNextIssue takes the next entry
 * as long as no message window and no flood question is open. The window's closed signal leads to
 * issueClosed, which releases window and record and calls showNextIssue again, so the chain runs
 * until the queues are empty. A splash runs beside this chain with its own window, record and
 * timer. Windows are held by QPointer because something else may delete them, while the record
 * behind each window is kept until that window is done.
 */
#include "service/issuemanager.h"

#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/forms/framewidget.h"
#include "view/windows/asidewindow.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/smartwindowstack.h"

#include <QPointer>
#include <QWidget>

namespace {

// bcfmelde (f/3)
constexpr int MessageButtons = 9;
constexpr int MessageFlags = 10;
constexpr int MessageSplashSeconds = 11;
constexpr quint8 HighPriority = 0x01;
constexpr quint8 CloseSplash = 0x04; // BCF_MEL_FLG_SPC

bool isMessage(const ZWQobject &record, quint8 number)
{
    return record.cmgr() == 'f' && record.cmd() == number;
}

} // namespace

// The ignore timer is only a clock here: addIssue and addServerMessage ask whether it is active,
// and its timeout does nothing but log.
IssueManager::IssueManager(uint appId, SmartWindowStack *windowStack, GlobalContext *context,
                           QObject *parent)
    : QObject(parent), m_appId(appId), m_windowStack(windowStack), m_context(context)
{
    setObjectName(QStringLiteral("IssueManager AppId: %1").arg(appId));
    m_ignoreTimer.setSingleShot(true);
    m_ignoreTimer.setInterval(IgnoreIntervalMs);
    connect(&m_ignoreTimer, &QTimer::timeout, this, &IssueManager::timerStopped);
}

// The windows are disconnected before they are removed, so that their closing cannot call back
// into a manager that is being destroyed. A window on the stack has to leave through the stack;
// one that was never pushed, such as a message still standing aside, is deleted directly.
IssueManager::~IssueManager()
{
    if (m_currentDialog) {
        disconnect(m_currentDialog, nullptr, this, nullptr);
        if (m_windowStack && m_windowStack->contains(m_currentDialog))
            m_windowStack->removeWindow(m_currentDialog, true);
        else
            m_currentDialog->deleteLater();
    }
    if (m_splash) {
        disconnect(m_splash, nullptr, this, nullptr);
        m_splash->deleteLater();
    }
}

InteractiveDialog *IssueManager::currentDialog() const
{
    return m_currentDialog;
}

InteractiveDialog *IssueManager::splash() const
{
    return m_splash;
}

// Without a context or a logger the line is dropped silently, so callers need no check of their
// own.
void IssueManager::log(const QString &text, int type) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(text, krsGlobals::MessageType(type));
}

QString IssueManager::appText() const
{
    const QString name = m_context ? m_context->getAppName(int(m_appId)) : QString();
    return name + QStringLiteral(" [") + QString::number(m_appId) + QStringLiteral("]: ");
}

// Names a record for the log by its most telling field, which sits at a different index in each
// record type: 1, 5 or 0. Other records are named by their command alone.
QString IssueManager::recordText(const ZWQobject &record) const
{
    if (const auto *message = dynamic_cast<const ZWQbcfmelde *>(&record))
        return QStringLiteral("fmelde:") + message->text(1);
    if (const auto *selection = dynamic_cast<const ZWQbcfausw *>(&record))
        return QStringLiteral("fausw:") + selection->text(5);
    if (const auto *dialog = dynamic_cast<const ZWQbcfdialog *>(&record))
        return QStringLiteral("fdialog:") + dialog->text(0);
    return krsGlobals::commandName(uchar(record.cmgr()), record.cmd());
}

// Looks at the queues only. A message window that is open at the moment does not count, since its
// entry was taken out before it was shown.
bool IssueManager::allEmpty() const
{
    return m_issues.empty() && m_messages.empty() && m_priorityMessages.empty();
}

// Leaves the priority messages in place, because a program may be waiting for their answer.
// Entries cleared here are not added to m_dropped.
void IssueManager::dropWaiting()
{
    m_issues.clear();
    m_messages.clear();
}

bool IssueManager::isIssueVisible() const
{
    return m_currentDialog && m_currentDialog->isVisible();
}

// Called with the size of the queue that is to grow. With 1000 entries waiting the next one is
// refused, m_dropped becomes 1 and the notice is queued; later refusals only raise the count. The
// notice goes into m_issues without a check of its own, so that queue can hold one entry more than
// MaxWaiting. Only showNextIssue sets the count back to 0.
bool IssueManager::hasRoom(size_t waiting)
{
    if (waiting < size_t(MaxWaiting))
        return true;
    // One message tells the person; the rest of the flood only counts.
    if (m_dropped++ == 0) {
        log(appText() + QStringLiteral("Mehr als %1 Meldungen warten; weitere werden verworfen.").arg(MaxWaiting),
            krsGlobals::Error);
        m_issues.push_back(InteractionModel(m_context ? m_context->tr(177) : QString(),
                                            QStringLiteral("Es warten mehr als %1 Meldungen; weitere werden verworfen.")
                                                .arg(MaxWaiting),
                                            krsGlobals::Error));
    }
    return false;
}

// While messages are being ignored the issue is discarded without being counted. Otherwise
// showNextIssue is called even when the queue was full, as entries that already wait may be due.
void IssueManager::addIssue(const InteractionModel &model)
{
    if (m_ignoreTimer.isActive())
        return;
    if (hasRoom(m_issues.size()))
        m_issues.push_back(model);
    showNextIssue();
}

// Sorts a record by kind. f/1 and f/7 are priority messages, and so is an f/3 with the lowest flag
// bit set: flags of 0x05 give 0x05 & 0x01 = 1. Priority messages are queued even while others are
// being ignored. Every other record waits in m_messages or is released.
void IssueManager::addServerMessage(std::unique_ptr<ZWQobject> record)
{
    if (!record)
        return;
    bool priority = false;
    if (isMessage(*record, 1) || isMessage(*record, 7)) {
        priority = true;
    } else if (isMessage(*record, 3)) {
        // Tested before the flags, so a message without buttons becomes a splash whatever its
        // priority, and is neither queued nor held back by the ignore timer.
        if (record->value<quint8>(MessageButtons) == 0) {
            showSplash(std::move(record));
            return;
        }
        priority = record->value<quint8>(MessageFlags) & HighPriority;
    }
    if (priority) {
        if (hasRoom(m_priorityMessages.size()))
            m_priorityMessages.push_back(std::move(record));
    } else if (!m_ignoreTimer.isActive()) {
        if (hasRoom(m_messages.size()))
            m_messages.push_back(std::move(record));
    } else {
        return; // dropped: the record goes with the unique pointer
    }
    showNextIssue();
}

// The parent is the window on top of the stack at this moment, so a message window is made only
// when it is about to be shown. The parent is null when there is no stack.
InteractiveDialog *IssueManager::createMessageWindow()
{
    auto *content = new FrameWidget(0, int(m_appId), m_context, 1); // owned by the dialog below
    QWidget *top = m_windowStack ? m_windowStack->topWindow() : nullptr;
    // Without a parent window the manager owns the window until it is deleted.
    return new InteractiveDialog(content, top, top); // deleted through the stack or deleteLater
}

// Opens at most one window per call and may be called at any time: it returns at once while a
// message or the flood question is open. Priority messages come first, then other server messages,
// then internal issues.
void IssueManager::showNextIssue()
{
    if (allEmpty() && m_dropped > 0) {
        log(appText() + QString::number(m_dropped) + QStringLiteral(" Meldungen wurden verworfen."), krsGlobals::Error);
        m_dropped = 0;
    }
    if (m_currentDialog || m_asking || allEmpty())
        return;
    // Priority messages are not counted. With 12 entries waiting and no budget the user is asked;
    // ShowFiveMore sets the budget to 5, each window shown takes one off, and with 7 left and the
    // budget at 0 the question comes again.
    const int waiting = int(m_issues.size() + m_messages.size());
    if (waiting > FloodLimit && m_displayBudget == 0) {
        // Messages that arrive while the question is open reach this function again through
        // addIssue or addServerMessage. This flag turns them away, so they stay queued and no
        // second question opens.
        m_asking = true;
        InteractionModel question(QStringLiteral("Question"), QString(), krsGlobals::Question);
        InteractionModel::AnswerList answers;
        for (int value : {int(ShowFiveMore), int(IgnoreMessages), int(StopProgram)})
            answers.append(InteractionModel::Answer(m_context ? m_context->tr(value) : QString(), value));
        question.setTitleTextAnswers((m_context ? m_context->tr(177) : QString()) + QLatin1Char(' ')
                                         + QString::number(waiting) + QStringLiteral(" Meldungen"),
                                     m_context ? m_context->trl(177) : QString(), answers);
        InteractiveDialog *dialog = createMessageWindow();
        // The window may be deleted by others before execDialog returns, so it is touched
        // afterwards only if the guard still holds it.
        QPointer<InteractiveDialog> guard(dialog);
        QString error;
        dialog->processInteractionModel(question, error);
        if (m_windowStack)
            m_windowStack->pushWindow(dialog);
        emit notifyEnableUpdates();
        const int chosen = dialog->execDialog();
        m_asking = false;
        if (guard) {
            if (m_windowStack)
                m_windowStack->removeWindow(dialog, false);
            dialog->deleteLater();
        }
        // A result of 177 or less matches none of the branches. One message is then shown with the
        // budget still at 0, and the question returns as long as more than five wait.
        if (chosen == ShowFiveMore) {
            m_displayBudget = FloodLimit;
            if (m_currentDialog)
                return;
        } else if (chosen == IgnoreMessages) {
            m_displayBudget = 0;
            if (m_currentDialog)
                m_currentDialog->hideAndNotify();
            dropWaiting();
            log(appText() + QStringLiteral("Meldunden werden für %1 Sekunden ingnoriert.")
                                .arg(IgnoreIntervalMs / 1000),
                krsGlobals::Debug);
            // From here until the timer runs out, new issues and ordinary server messages are
            // discarded on arrival.
            m_ignoreTimer.start();
            // Dialogs and flagged messages are never ignored: one that waits is shown now, as
            // nothing else may come to show it while its program waits for the answer.
            if (m_priorityMessages.empty())
                return;
        } else if (chosen > 177) {
            m_displayBudget = 0;
            dropWaiting();
            if (m_currentDialog)
                m_currentDialog->hideAndNotify();
            emit emergencyClose();
            return;
        }
        // The queues may have changed while the question was open: closeAllIssues, for one, clears
        // the issues.
        if (allEmpty())
            return;
    }
    if (m_currentDialog)
        return;
    InteractiveDialog *dialog = createMessageWindow();
    // Set before the window is filled, so that a call coming back in the meantime finds a current
    // dialog and returns.
    m_currentDialog = dialog;
    // A dialog that finds a fault while it is built (a field it cannot convert) raises it as
    // an issue of its own, shown after it.
    connect(dialog, &InteractiveDialog::showIssue, this, &IssueManager::addIssue, Qt::QueuedConnection);
    const QString prefix = m_context ? m_context->logPrefix(int(m_appId), 0) : QString();
    QString error;
    bool aside = false;
    // Internal issues have their turn only when no server message waits. They alone can open
    // aside; a server message is always pushed on the stack and opened as a dialog.
    if (m_priorityMessages.empty() && m_messages.empty()) {
        const InteractionModel issue = m_issues.front();
        aside = issue.isUnasked() && AsideWindow::personTypes();
        m_issues.pop_front();
        dialog->processInteractionModel(issue, error);
        log(prefix + QStringLiteral(" zeige Interne Meldung: ") + issue.getText(), krsGlobals::Information);
    } else {
        auto &queue = m_priorityMessages.empty() ? m_messages : m_priorityMessages;
        // The manager takes the record over before the window gets a plain pointer to it, and
        // keeps it until the window is closed or deleted.
        m_currentRecord = std::move(queue.front());
        queue.pop_front();
        if (!dialog->processIncomingData(m_currentRecord.get(), error) && !error.isEmpty())
            log(QStringLiteral("IssueManager: ") + error, krsGlobals::Warning);
        log(prefix + QStringLiteral(" zeige ") + recordText(*m_currentRecord), krsGlobals::Information);
    }
    connect(dialog, &InteractiveDialog::sendEvent, this, &IssueManager::sendEvent);
    connect(dialog, &InteractiveDialog::closed, this, &IssueManager::issueClosed);
    connect(dialog, &QObject::destroyed, this, &IssueManager::issueDialogDeleted);
    emit notifyEnableUpdates();
    if (aside) {
        // The window below stays the person's until they turn to the message; only then does
        // the message cover it on the stack.
        connect(dialog, &InteractiveDialog::turnedTo, this, &IssueManager::pushCurrentDialog);
        dialog->openAside();
    } else {
        pushCurrentDialog();
        dialog->openDialog();
    }
    // Priority messages use up the budget too. The lower bound keeps it at 0 for windows shown
    // without a granted budget, which the flood test above relies on.
    m_displayBudget = std::max(0, m_displayBudget - 1);
}

// Does nothing when the window is already on the stack, so a message standing aside is pushed once
// however often it reports being turned to.
void IssueManager::pushCurrentDialog()
{
    if (!m_currentDialog || (m_windowStack && m_windowStack->contains(m_currentDialog)))
        return;
    log(QStringLiteral("IssueManager: Add Dialog to Stack"), krsGlobals::Debug);
    if (m_windowStack)
        m_windowStack->pushWindow(m_currentDialog);
}

// Ends the current message and starts the next. m_currentDialog has to be null before
// showNextIssue is called, which would otherwise return at once. Focus is given back and
// notifyAllIssuesClosed sent only when nothing more waits.
void IssueManager::issueClosed()
{
    QPointer<QWidget> owner;
    if (m_currentDialog) {
        InteractiveDialog *dialog = m_currentDialog;
        // A message that stood beside the person's typing has given the keys back to where
        // they typed, or left them there.
        if (dialog->parentWidget() && !AsideWindow::returnsKeys(dialog))
            owner = dialog->parentWidget()->window();
        // Disconnected before the removal, so that deleting the window does not report the same
        // end a second time.
        disconnect(dialog, &QObject::destroyed, this, &IssueManager::issueDialogDeleted);
        disconnect(dialog, &InteractiveDialog::closed, this, &IssueManager::issueClosed);
        log(QStringLiteral("IssueManager: Remove Dialog from Stack"), krsGlobals::Debug);
        if (m_windowStack && m_windowStack->contains(dialog))
            m_windowStack->removeWindow(dialog, true);
        else
            dialog->deleteLater();
        m_currentDialog = nullptr;
        m_currentRecord.reset();
    }
    if (!allEmpty()) {
        showNextIssue();
        return;
    }
    // The keys go back to the window the message stood over, to the widget that had them
    // there: without a window manager no one else gives them back.
    if (owner && owner->isVisible())
        owner->activateWindow();
    emit notifyAllIssuesClosed();
}

// Connected to the current message window alone, from its showing until it is closed. It tells
// of its end from the widget's destructor, where it is no dialog any more: nothing here may take
// it for one.
void IssueManager::issueDialogDeleted()
{
    // No further window is opened from here; waiting messages come up with the next call of
    // showNextIssue.
    m_currentDialog = nullptr;
    m_currentRecord.reset();
}

// Clears the internal issues only. Server messages of both kinds stay queued, and with the budget
// at 0 more than five ordinary ones bring up the flood question.
void IssueManager::closeAllIssues()
{
    log(appText() + QStringLiteral("IssueManager wurde vom Programm angewiesen alle Meldunden zu beenden!"),
        krsGlobals::Debug);
    m_displayBudget = 0;
    m_issues.clear();
    if (m_currentDialog)
        m_currentDialog->hideAndNotify();
}

void IssueManager::timerStopped()
{
    log(appText() + QStringLiteral("Timer abgelaufen Meldunden werden wieder angezeigt."), krsGlobals::Debug);
}

// Opens a splash, renews the one that is open or closes it, depending on the record. There is
// never more than one: a second record changes the title of the existing window and shows it
// again.
void IssueManager::showSplash(std::unique_ptr<ZWQobject> record)
{
    if (!record)
        return;
    const auto *message = dynamic_cast<const ZWQbcfmelde *>(record.get());
    const QString title = message ? message->text(0) : QString();
    const QString text = message ? message->text(1) : QString();
    // Flags of 0x04 or 0x05 both have this bit set and close the splash; their title and text
    // serve only for the warning when none is open.
    if (record->value<quint8>(MessageFlags) & CloseSplash) {
        if (m_splash)
            hideCurrentSplash();
        else
            log(QStringLiteral("IssueManager: Received bcfmelde with BCF_MEL_FLG_SPC but no splash was "
                               "active, titel='%1', text='%2'")
                    .arg(title, text),
                krsGlobals::Warning);
        return;
    }
    if (m_splash) {
        m_splash->setIssueTitle(record.get());
        m_splash->processShow();
        // The old record is released only after the window has been given the new one.
        m_splashRecord = std::move(record);
    } else {
        InteractiveDialog *dialog = createMessageWindow();
        m_splash = dialog;
        m_splashRecord = std::move(record);
        QString error;
        dialog->processIncomingData(m_splashRecord.get(), error);
        connect(dialog, &InteractiveDialog::sendEvent, this, &IssueManager::sendEvent);
        // Closing the splash touches only the splash, never the current message window.
        connect(dialog, &InteractiveDialog::closed, this, &IssueManager::splashClosed);
        log(QStringLiteral("IssueManager: Show Splash ") + text, krsGlobals::Debug);
        dialog->openDialog();
    }
    const QString prefix = m_context ? m_context->logPrefix(int(m_appId), 0) : QString();
    log(prefix + QStringLiteral(" zeige Splash ") + text, krsGlobals::Information);
    // The record gives whole seconds: 3 starts the timer with 3000 ms. Each splash record with a
    // time starts the count afresh, and 0 sets no time.
    const quint8 seconds = m_splashRecord->value<quint8>(MessageSplashSeconds);
    if (seconds != 0) {
        if (!m_splashTimer) {
            m_splashTimer = new QTimer(this); // owned by the manager
            m_splashTimer->setSingleShot(true);
            connect(m_splashTimer, &QTimer::timeout, this, &IssueManager::hideCurrentSplash);
        }
        m_splashTimer->start(int(seconds) * 1000);
    }
}

// Reached when the splash window itself reports its closing. The timer is stopped first, as its
// splash is gone.
void IssueManager::splashClosed()
{
    if (m_splashTimer)
        m_splashTimer->stop();
    hideCurrentSplash();
}

// Serves the timer, the closing of the window and the closing record alike; a call without a
// splash does nothing.
void IssueManager::hideCurrentSplash()
{
    if (!m_splash)
        return;
    // Disconnected first, so that hiding the window cannot lead back here through splashClosed.
    disconnect(m_splash, nullptr, this, nullptr);
    m_splash->hide();
    m_splash->deleteLater();
    m_splash = nullptr;
    m_splashRecord.reset();
    const QString text = (m_context ? m_context->logPrefix(int(m_appId), 0) : QString()) + QStringLiteral(" lösche Splash ");
    if (allEmpty()) {
        log(text, krsGlobals::Information);
        emit notifyAllIssuesClosed();
    } else {
        log(text + QStringLiteral(" und zeige nächste Meldung"), krsGlobals::Information);
        // Has no effect while a message window is open; the queue then goes on when that window
        // closes.
        showNextIssue();
    }
}
