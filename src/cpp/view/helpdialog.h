#pragma once

#include <QDialog>

class GlobalContext;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

/// The modal information window: the first tab tells the version, the paths and the system,
/// the second shows the current log file.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    HelpDialog(GlobalContext *context, QWidget *parent = nullptr);
    ~HelpDialog() override;

    QString aboutText() const;
    QString logText() const;
    QString logPlaceholder() const;

public slots:
    void selectTab(int index);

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
};
