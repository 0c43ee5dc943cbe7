#pragma once

#include "service/datatransferprogressviewinterface.h"

#include <QDialog>

class GlobalContext;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class StyledButton;
class QTimer;
class QVBoxLayout;

// The progress of a file transfer, with a button that stops it and keeps what has arrived.
// Lives in the GUI thread; the worker's signals reach it queued, and it reaches the worker
// only through notifyCancelTransfer.
class DataTransferDialog : public QDialog, public DataTransferProgressViewInterface
{
    Q_OBJECT

public:
    // How long the dialog stays after the last progress value.
    static constexpr int AcceptDelayMs = 2000;

    explicit DataTransferDialog(GlobalContext *context, QWidget *parent = nullptr);
    ~DataTransferDialog() override;

    QObject *object() override { return this; }

    QLabel *textLabel() const { return m_textLabel; }
    QProgressBar *progressBar() const { return m_progressBar; }
    StyledButton *cancelButton() const { return m_cancelButton; }
    bool isAcceptTimerActive() const;
    // The transfers it shows come of the program's own accord (the server pushes them): while
    // the person types, the window and its messages wait beside theirs.
    void setUnasked(bool unasked) { m_unasked = unasked; }
    bool isUnasked() const { return m_unasked; }

public slots:
    void processStartTransfer(krsGlobals::TransferDirection direction, uint endValue,
                              uint startValue) override;
    void processStartTransfer(krsGlobals::TransferDirection direction, uint endValue)
    {
        processStartTransfer(direction, endValue, 0);
    }
    void processValueChanged(uint value, bool lastpacket) override;
    void processValueChanged(uint value) { processValueChanged(value, false); }
    void showMessage(QString message, krsGlobals::MessageType type) override;
    void processTransferFailed(int workerError, QString message) override;
    void processTransferFailed(int workerError) { processTransferFailed(workerError, QString()); }
    void processTransferSuccess(QString message) override;
    void processTransferSuccess() { processTransferSuccess(QString()); }
    void processTransferCanceled(QString message) override;
    void processTransferCanceled() { processTransferCanceled(QString()); }
    void resumeTransfer();
    void acceptTimeout();

signals:
    void notifyCancelTransfer(bool keepData) override;

protected slots:
    void processCancelTransfer();
    void processDiscardTransfer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void stop(bool keepData);
    QString text(int number, bool longText) const;
    void showUp();
    bool goesAside() const;

    QLabel *m_textLabel;
    GlobalContext *m_context;
    bool m_finished = false;
    bool m_showAgain = false;
    bool m_unasked = false;
    bool m_stopped = false;
    QVBoxLayout *m_mainLayout;
    QHBoxLayout *m_topRow;
    QHBoxLayout *m_buttonRow;
    QProgressBar *m_progressBar;
    QTimer *m_acceptTimer;
    QLabel *m_iconLabel;
    StyledButton *m_cancelButton;
};
