#pragma once

#include "records/bcalltyp.h"
#include "utilitys/interactionmodel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>

class GlobalContext;
class InteractiveDialog;
class SmartWindowStack;
class ZWQobject;

/// Shows the messages of one application (0: the main window) one at a time on its window
/// stack: issues raised inside the client and the server's message records (f/1, f/3, f/7).
/// Keeps a flood in check by asking the user when more than five wait, and shows button-less
/// f/3 messages at once as a splash. Owns every record it queues or shows. GUI thread only.
class IssueManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int FloodLimit = 5;
    // Issues, messages and priority messages waiting at most, each; more are dropped.
    static constexpr int MaxWaiting = 1000;
    static constexpr int IgnoreIntervalMs = 5000;
    enum FloodAnswer { ShowFiveMore = 178, IgnoreMessages = 179, StopProgram = 180 };

    IssueManager(uint appId, SmartWindowStack *windowStack, GlobalContext *context,
                 QObject *parent = nullptr);
    ~IssueManager() override;

    void addIssue(const InteractionModel &model);
    /// Takes the record: it is queued, shown as a splash, or dropped and released.
    void addServerMessage(std::unique_ptr<ZWQobject> record);
    void closeAllIssues();
    bool isIssueVisible() const;
    void showNextIssue();
    void showSplash(std::unique_ptr<ZWQobject> record);

    int waitingIssues() const { return int(m_issues.size()); }
    int waitingMessages() const { return int(m_messages.size()); }
    int waitingPriorityMessages() const { return int(m_priorityMessages.size()); }
    InteractiveDialog *currentDialog() const;
    InteractiveDialog *splash() const;
    bool isIgnoring() const { return m_ignoreTimer.isActive(); }

signals:
    void emergencyClose();
    void notifyAllIssuesClosed();
    void sendEvent(const bcallTyp &event);
    // A message window opens: the program's views may paint again, so it is seen over them.
    void notifyEnableUpdates();

public slots:
    void issueClosed();
    void issueDialogDeleted();
    void hideCurrentSplash();
    void timerStopped();

private slots:
    void splashClosed();
    // Puts the current message window on the stack, over the window it stands before.
    void pushCurrentDialog();

private:
    InteractiveDialog *createMessageWindow();
    bool allEmpty() const;
    // Whether a queue holding waiting entries takes one more; the first refusal of a flood
    // queues an issue that says so.
    bool hasRoom(size_t waiting);
    void dropWaiting();
    void log(const QString &text, int type) const;
    QString appText() const;
    QString recordText(const ZWQobject &record) const;

    uint m_appId = 0;
    // Its owner may release the stack first: the program instance's children go in the order
    // they were made, and the stack comes before this manager.
    QPointer<SmartWindowStack> m_windowStack;
    GlobalContext *m_context = nullptr;
    QTimer m_ignoreTimer;
    int m_displayBudget = 0;
    // Entries dropped since the queues were last empty.
    int m_dropped = 0;
    bool m_asking = false;
    std::deque<InteractionModel> m_issues;
    std::deque<std::unique_ptr<ZWQobject>> m_messages;
    std::deque<std::unique_ptr<ZWQobject>> m_priorityMessages;
    QPointer<InteractiveDialog> m_currentDialog;
    std::unique_ptr<ZWQobject> m_currentRecord;
    QPointer<InteractiveDialog> m_splash;
    std::unique_ptr<ZWQobject> m_splashRecord;
    QTimer *m_splashTimer = nullptr;
};
