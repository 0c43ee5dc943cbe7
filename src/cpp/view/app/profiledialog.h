#pragma once

#include "service/globalcontext.h"

#include <QDialog>

class ProfileData;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class StyledButton;
class QSpinBox;

/// The small modal dialog in which one login profile is created or edited. Save writes the
/// fields into the profile and accepts; Cancel leaves the profile untouched. It never writes the
/// settings file itself.
class ProfileDialog : public QDialog
{
    Q_OBJECT

public:
    // Key function codes of the two buttons' shortcuts.
    static constexpr int SaveKeyCode = 38;
    static constexpr int CancelKeyCode = 37;

    /// The profile stays the caller's and is edited in place on Save.
    ProfileDialog(ProfileData *profile, GlobalContext *context, QWidget *parent = nullptr);
    ~ProfileDialog() override;

    StyledButton *saveButton() const { return m_save; }
    StyledButton *cancelButton() const { return m_cancel; }

public slots:
    void savePressed();
    void cancelPressed();
    void manageUi();
    void processModelUpdate(GlobalContext::ContextModelType modelType,
                            GlobalContext::ContextChangeType changeType, const QString &dataName);
    void processModelUpdate(GlobalContext::ContextModelType modelType,
                            GlobalContext::ContextChangeType changeType);
    void processIconUpdate(const QString &iconName);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyFormTexts();
    void applyDesign();
    void fillLineEdits();
    QString text(int number, bool longText = false) const;
    void setCaption(StyledButton *button, const QString &caption);

    GlobalContext *m_context;
    ProfileData *m_profile;
    QGroupBox *m_groupBox;
    QLineEdit *m_name;
    QLineEdit *m_server;
    QLineEdit *m_userName;
    QLineEdit *m_domain;
    QSpinBox *m_port;
    QSpinBox *m_timeout;
    QCheckBox *m_savePass;
    QLabel *m_savePassLabel;
    QCheckBox *m_autoLogin;
    QLabel *m_autoLoginLabel;
    StyledButton *m_save;
    StyledButton *m_cancel;
};
