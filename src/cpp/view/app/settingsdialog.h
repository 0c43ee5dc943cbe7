#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"

#include <QButtonGroup>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

#include <map>
#include <memory>

class ProfileData;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QModelIndex;
class QPushButton;
class StyledButton;
class QScrollArea;
class QSettings;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

/// The modal window in which the user edits the settings file: login profiles and standard
/// connection parameters, system options, the local cache and a correction of the screen
/// sizes. Everything stays in the widgets and in the dialog's own copy of the profiles until
/// the apply button writes the file; emptying a cache acts at once.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    enum Tab { ProfilesTab = 0, SystemTab = 1, ScreensTab = 2 };
    // Element numbers of the cache buttons in their click records.
    enum CacheButton { ClearAllCaches = 100, ClearIconCache = 101, ClearFileCache = 102 };
    static constexpr int MaxProfiles = 10;
    static constexpr int ProfileNumberLimit = 20;

    SettingsDialog(QSettings *settings, GlobalContext *context, bool withProfilesTab, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    /// Selects a page by its index in the full dialog.
    void showTab(int index);

    int profileCount() const { return int(m_profiles.size()); }
    const ProfileData *profile(int number) const;
    QTabWidget *tabWidget() const { return m_tabWidget; }

    /// The number of plain files in the folder (no hidden files, no folders).
    static int countFiles(const QString &folder);

signals:
    void showIssue(InteractionModel issue);

public slots:
    void saveSettings();
    void processClearCache(bcallTyp record);
    void manageCacheElements(int checkState);
    void addProfile();
    void deleteProfile();
    void editProfile();
    void editProfileDoubleClick(const QModelIndex &index);
    void changeDefaultProfil();
    void manageProfileIsSelected();
    void showContextMenuForProfile(const QPoint &pos);
    void resetDesktopSizes();
    void calculateDesktopSizes();
    void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                            const QString &name = QString());
    void processIconUpdate(const QString &name);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct ScreenValues
    {
        QString name;
        double widthMm = 0.0;
        double heightMm = 0.0;
        int widthPx = 0;
        int heightPx = 0;
        double dpiX = 0.0;
        double dpiY = 0.0;
    };

    void buildForm();
    QWidget *buildUserPage();
    QWidget *buildSystemPage();
    QWidget *buildDesktopPage();
    void applyFormTexts();
    void applyTexts();
    void applyPalettes();
    void loadSettings();
    void fillProfileList();
    void loadProfiles();
    void saveProfiles();
    void loadCacheSettings();
    void buildScreensTab();
    void loadScreenSettings();
    void saveScreenSettings();
    void fixSize();
    // Deletes the files of the cache folder of the kind when it may be emptied; false otherwise.
    bool clearCache(GlobalContext::PathType kind);
    QString fileCacheFolder();
    QString text(int number, bool longText = false) const;
    QIcon icon(const QString &name) const;
    bool noProfiles() const;
    void setButtonState(StyledButton *button, int state);
    StyledButton *makeButton(const QString &name, const QString &iconName, int evsub, QWidget *parent);
    // Caption (without the mnemonic marker) and tooltip of one of the dialog's buttons.
    static void setButtonTexts(StyledButton *button, const QString &caption, const QString &toolTip);

    int m_systemTabIndex = 1;
    int m_profilesTabIndex = 0;
    int m_screensTabIndex = 2;
    GlobalContext *m_context;
    QStringList m_screenNames;
    QList<QPair<QLineEdit *, QLineEdit *>> m_widthEdits;
    QList<QPair<QLineEdit *, QLineEdit *>> m_heightEdits;
    QList<QPair<QLineEdit *, QLineEdit *>> m_dpiEdits;
    QList<QPair<QLineEdit *, QLineEdit *>> m_mmPerPixelEdits;
    QButtonGroup m_screenButtons;
    QList<ScreenValues> m_screens;
    QMenu *m_profileMenu = nullptr;
    std::map<int, std::unique_ptr<ProfileData>> m_profiles;
    // The group each loaded profile came from, by its number: keys of the group that the
    // dialog does not edit are written back with it.
    std::map<int, QString> m_storedGroups;
    QSettings *m_settings;

    QTabWidget *m_tabWidget = nullptr;
    QWidget *m_userPage = nullptr;
    QWidget *m_systemPage = nullptr;
    QWidget *m_desktopPage = nullptr;
    QGroupBox *m_profileBox = nullptr;
    QListWidget *m_profileList = nullptr;
    // Names the stored groups that were given a number of their own.
    QLabel *m_profileNotice = nullptr;
    StyledButton *m_profileAdd = nullptr;
    StyledButton *m_profileEdit = nullptr;
    StyledButton *m_profileDelete = nullptr;
    QGroupBox *m_userBox = nullptr;
    QSpinBox *m_defaultTimeout = nullptr;
    QSpinBox *m_broadcastPort = nullptr;
    QGroupBox *m_systemBox = nullptr;
    QFormLayout *m_formLayout = nullptr;
    QLabel *m_updatesLabel = nullptr;
    QCheckBox *m_updates = nullptr;
    QLabel *m_noSoundLabel = nullptr;
    QCheckBox *m_noSound = nullptr;
    QLabel *m_englishLabel = nullptr;
    QCheckBox *m_english = nullptr;
    QLabel *m_logLevelLabel = nullptr;
    QComboBox *m_logLevel = nullptr;
    QLabel *m_logResetLabel = nullptr;
    QComboBox *m_logReset = nullptr;
    QGroupBox *m_cacheBox = nullptr;
    QVBoxLayout *m_cacheColumn = nullptr;
    QLabel *m_enableCacheLabel = nullptr;
    QCheckBox *m_enableCache = nullptr;
    StyledButton *m_clearAll = nullptr;
    QLabel *m_fileCacheLabel = nullptr;
    StyledButton *m_clearFiles = nullptr;
    QLabel *m_iconDateLabel = nullptr;
    StyledButton *m_clearIcons = nullptr;
    QLabel *m_explanation = nullptr;
    QScrollArea *m_screenScrollArea = nullptr;
    QVBoxLayout *m_screensLayout = nullptr;
    StyledButton *m_resetButton = nullptr;
    StyledButton *m_save = nullptr;
    StyledButton *m_cancel = nullptr;
};
