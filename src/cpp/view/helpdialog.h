#pragma once

#include <QDialog>

class GlobalContext;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class StyledButton;

/// The modal information window: the first tab tells the version, the paths and the system,
/// the second shows the end of the current log file. A button prepares a mail to the support
/// with the log file ready to be pasted as an attachment.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    /// The log tab shows at most this much of the end of the log file.
    static constexpr qint64 maxLogBytes = 2 * 1024 * 1024;
    static const QString supportAddress;

    HelpDialog(GlobalContext *context, QWidget *parent = nullptr);
    ~HelpDialog() override;

    QString aboutText() const;
    QString logText() const;
    QString logPlaceholder() const;
    QString systemText() const;
    /// The mail link the mail button opens.
    QString mailLink() const;

public slots:
    void selectTab(int index);
    void highlightCurrentLine();
    void processSendMail();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void loadLogFile();
    void saveGeometrySetting();

    GlobalContext *m_context = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_system = nullptr;
    QLabel *m_logPath = nullptr;
    QPlainTextEdit *m_log = nullptr;
    StyledButton *m_mail = nullptr;
};
