#pragma once

#include "service/globalcontext.h"

#include <QDialog>

class QGroupBox;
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
    /// Fonts, palettes and texts follow the design models.
    void processModelUpdate(GlobalContext::ContextModelType modelType, GlobalContext::ContextChangeType changeType,
                            const QString &dataName = QString());
    void processIconUpdate(const QString &iconName);
    void processSendMail();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void applyDesign();
    void applyTexts();
    void loadLogFile();
    void saveGeometrySetting();
    void showMessage(const QString &title, const QString &message);
    QString text(int number, bool longText = false) const;
    QIcon icon(const QString &name) const;

    GlobalContext *m_context = nullptr;
    QTabWidget *m_tabs = nullptr;
    QGroupBox *m_versionBox = nullptr;
    QGroupBox *m_systemBox = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_system = nullptr;
    QLabel *m_logPath = nullptr;
    QPlainTextEdit *m_log = nullptr;
    StyledButton *m_mail = nullptr;
};
