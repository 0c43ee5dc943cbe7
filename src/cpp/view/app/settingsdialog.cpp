/*
 * Edits the client's settings on up to three tabs: login profiles, system and cache options, and
 * the sizes of the screens. The constructor builds the pages, sets the texts, loads the values
 * from QSettings and connects the input signals after that, so that loading does not set off the
 * slots meant for the user. Profiles are held in a map by number, screens in parallel lists by
 * index, and both are written when saveSettings runs, which closes the dialog if the file could be
 * written. Clearing a cache takes effect at once and does not wait for Save.
 */
#include "view/app/settingsdialog.h"

#include "controller/appcontroller.h"
#include "controller/profiledata.h"
#include "controller/screeninventory.h"
#include "engine/dynamiczwstyle.h"
#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "service/logger.h"
#include "utilitys/cachefolder.h"
#include "view/app/profiledialog.h"
#include "view/elements/styledbutton.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

// Name of the dynamic property in which an editable screen field keeps its last accepted text.
// Loading and reset both set it, so calculateDesktopSizes has something to go back to before the
// first edit.
const char *const lastValidProperty = "lastValid";
// Under this role a list item carries its profile's number, the key into m_profiles. The row would
// not do, because the numbers may have gaps.
constexpr int ProfileNumberRole = Qt::UserRole;

// Hardware-info record: the fields the screens tab replaces.
constexpr int DpiXOffset = 24;
// These are byte offsets in the record. The fields are doubles of eight bytes, so the two of a
// pair lie eight apart: 24 and 32 for the dpi values, 56 and 64 for the millimetres per pixel.
constexpr int DpiYOffset = 32;
constexpr int MmPerPixelXOffset = 56;
constexpr int MmPerPixelYOffset = 64;

// QString::number writes a point whatever the locale, and the comma is put in afterwards: 96 with
// three decimals gives 96,000, and 0.264583 with four gives 0,2646. typedNumber turns the comma
// back.
QString commaText(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString millimetreText(double value)
{
    return QString::number(value, 'g', 6);
}

// A typed number with a comma or a point; 0 for text that is no number.
double typedNumber(const QString &text)
{
    bool ok = false;
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// A field that is not editable is disabled as well as read-only, so it cannot take the focus and
// the tab key passes it by.
QLineEdit *screenField(QWidget *parent, bool editable)
{
    auto *field = new QLineEdit(parent); // owned by the screen's group box
    field->setAlignment(Qt::AlignRight);
    field->setReadOnly(!editable);
    field->setEnabled(editable);
    return field;
}

} // namespace

SettingsDialog::SettingsDialog(QSettings *settings, GlobalContext *context, bool withProfilesTab, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowModality(Qt::ApplicationModal);
    setWindowIcon(IconContainer::builtInIcon(QStringLiteral("krs")));
    resize(493, 493);
    setMinimumSize(322, 451);
    buildForm();
    // The system tab is chosen while all the tabs are present, so the constant fits. Taking out
    // the profiles tab afterwards leaves the same page in front.
    m_tabWidget->setCurrentIndex(SystemTab);

    if (!withProfilesTab) {
        // removeTab takes the page out of the tabs but does not delete it, so the profile list,
        // the timeout and the port stay valid for loadSettings and saveSettings. The remaining
        // tabs move down by one, which the index members record; -1 stands for a tab that is not
        // there.
        m_tabWidget->removeTab(ProfilesTab);
        m_systemTabIndex = 0;
        m_profilesTabIndex = -1;
        m_screensTabIndex = 1;
    }

    if (m_context && m_context->getStyle())
        setStyle(m_context->getStyle());
    // Has to run before loadSettings: it fills the log reset box, and loadSettings can select an
    // entry by index only when the entries exist.
    applyTexts();
    // Children do not take over the dialog's style, so the tab widget, its bar and the check boxes
    // get it separately.
    if (m_context && m_context->getStyle()) {
        for (QWidget *widget : {static_cast<QWidget *>(m_tabWidget), static_cast<QWidget *>(m_tabWidget->tabBar()),
                                static_cast<QWidget *>(m_updates), static_cast<QWidget *>(m_noSound),
                                static_cast<QWidget *>(m_english), static_cast<QWidget *>(m_enableCache)})
            widget->setStyle(m_context->getStyle());
    }

    // The position carries the meaning: 0 is errors only, 1 is everything down to debug.
    // loadSettings and saveSettings both work with these two indexes, so the order must not
    // change.
    m_logLevel->clear();
    m_logLevel->addItem(krsGlobals::logTypeName(krsGlobals::LogError));
    m_logLevel->addItem(krsGlobals::logTypeName(krsGlobals::LogDebug));
    m_logLevel->setEditable(false);
    m_logReset->setEditable(false);

    // The click records carry the buttons' element numbers.
    for (StyledButton *button : {m_clearAll, m_clearIcons, m_clearFiles})
        connect(button, &StyledButton::sendEvent, this, &SettingsDialog::processClearCache);
    for (StyledButton *button : {m_clearIcons, m_clearFiles})
        button->setContentFlags(GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame);

    loadSettings();

    // Save, Cancel and the profile buttons act on the press, the reset button on the release.
    // keyPressEvent can drive them all the same, because click() emits both signals.
    connect(m_cancel, &QAbstractButton::pressed, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::pressed, this, &SettingsDialog::saveSettings);
    connect(m_enableCache, &QCheckBox::stateChanged, this, &SettingsDialog::manageCacheElements);
    connect(m_profileAdd, &QAbstractButton::pressed, this, &SettingsDialog::addProfile);
    connect(m_profileEdit, &QAbstractButton::pressed, this, &SettingsDialog::editProfile);
    connect(m_profileDelete, &QAbstractButton::pressed, this, &SettingsDialog::deleteProfile);
    connect(m_profileList, &QListWidget::doubleClicked, this, &SettingsDialog::editProfileDoubleClick);
    connect(m_profileList, &QListWidget::itemSelectionChanged, this, &SettingsDialog::manageProfileIsSelected);
    connect(m_profileList, &QListWidget::customContextMenuRequested, this, &SettingsDialog::showContextMenuForProfile);
    m_profileList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_profileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_profileList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_profileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_profileList->setAlternatingRowColors(true);
    m_profileList->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    if (m_context)
        m_tabWidget->setFont(m_context->font(-1, -1));

    // keyPressEvent asks the buttons for these codes, so a code set here is what makes a key work
    // for a button in its list.
    m_profileAdd->setShortcutKey(39);
    m_profileEdit->setShortcutKey(36);
    m_profileDelete->setShortcutKey(41);
    connect(m_resetButton, &QAbstractButton::released, this, &SettingsDialog::resetDesktopSizes);
    buildScreensTab();
    // The same two codes as CancelKeyCode and SaveKeyCode in ProfileDialog, so the same key
    // functions cancel and save in both dialogs.
    m_cancel->setShortcutKey(37);
    m_save->setShortcutKey(38);

    applyPalettes();
    manageProfileIsSelected();
    // Comes after texts, styles, palettes and the screens' fields, because it measures them. A
    // caption changed later does not change the size any more.
    fixSize();
    if (m_context) {
        connect(m_context, &GlobalContext::notifyModelReceived, this, &SettingsDialog::processModelUpdate,
                Qt::UniqueConnection);
        connect(m_context, &GlobalContext::notifyIconReceived, this, &SettingsDialog::processIconUpdate);
    }
}

SettingsDialog::~SettingsDialog() = default;

// --- the form ------------------------------------------------------------------------------

StyledButton *SettingsDialog::makeButton(const QString &name, const QString &iconName, int evsub, QWidget *parent)
{
    // evsub is the element number that comes back in the button's click record, by which
    // processClearCache tells the cache buttons apart. The buttons handled through pressed or
    // released pass 0.
    auto *button = new StyledButton(QString(), QString(), iconName, evsub, 0, m_context, 0, parent); // owned by its parent widget
    button->setObjectName(name);
    return button;
}

// An ampersand would be a mnemonic mark for Qt. It is taken out, so "&Übernehmen" is shown as
// "Übernehmen" and sets up no Alt key. The remaining text goes into StyledButton's caption and
// into the base class's text alike.
void SettingsDialog::setButtonTexts(StyledButton *button, const QString &caption, const QString &toolTip)
{
    QString shown = caption;
    shown.remove(QLatin1Char('&'));
    button->setCaption(shown);
    button->QAbstractButton::setText(shown);
    button->setToolTipText(toolTip);
}

// Adds the pages in the order user, system, desktop, on which the tab constants and showTab
// depend. The tabs start with empty titles; applyFormTexts fills them at the end, when the pages
// and the buttons exist.
void SettingsDialog::buildForm()
{
    auto *grid = new QGridLayout(this); // owned by the dialog
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(5, 5, 5, 5);
    m_tabWidget = new QTabWidget(this); // owned by the dialog
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setElideMode(Qt::ElideMiddle);
    m_tabWidget->setUsesScrollButtons(true);
    m_tabWidget->setTabsClosable(false);
    m_tabWidget->addTab(buildUserPage(), QString());
    m_tabWidget->addTab(buildSystemPage(), QString());
    m_tabWidget->addTab(buildDesktopPage(), QString());
    grid->addWidget(m_tabWidget, 0, 0);
    auto *buttons = new QHBoxLayout; // owned by the grid
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_save = makeButton(QStringLiteral("pushButtonSave"), QStringLiteral("ok"), 0, this);
    m_cancel = makeButton(QStringLiteral("pushButtonCancel"), QStringLiteral("abbruch"), 0, this);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 1, 0);

    // Qt wants both widgets of a setTabOrder call in the same window. The pages are created
    // without a parent, so the chain can be set only after addTab has taken them in.
    setTabOrder(m_save, m_tabWidget);
    setTabOrder(m_tabWidget, m_defaultTimeout);
    setTabOrder(m_defaultTimeout, m_broadcastPort);
    setTabOrder(m_broadcastPort, m_profileList);
    setTabOrder(m_profileList, m_profileAdd);
    setTabOrder(m_profileAdd, m_profileEdit);
    setTabOrder(m_profileEdit, m_profileDelete);
    setTabOrder(m_profileDelete, m_logLevel);
    setTabOrder(m_logLevel, m_clearAll);
    setTabOrder(m_clearAll, m_clearIcons);
    applyFormTexts();
}

QWidget *SettingsDialog::buildUserPage()
{
    m_userPage = new QWidget; // owned by the tab widget once added
    m_userPage->setObjectName(QStringLiteral("user"));
    auto *grid = new QGridLayout(m_userPage); // owned by the page
    grid->setObjectName(QStringLiteral("gridLayout_4"));
    grid->setSpacing(3);
    grid->setContentsMargins(5, 5, 5, 5);

    m_profileBox = new QGroupBox(m_userPage); // owned by the page
    m_profileBox->setObjectName(QStringLiteral("groupBox_4"));
    auto *profileColumn = new QVBoxLayout(m_profileBox); // owned by the group box
    profileColumn->setObjectName(QStringLiteral("verticalLayout_5"));
    m_profileList = new QListWidget(m_profileBox); // owned by the group box
    m_profileList->setObjectName(QStringLiteral("listWidgetProfile"));
    profileColumn->addWidget(m_profileList);
    // Shown by loadProfiles when stored groups had to be given another number, and hidden
    // otherwise.
    m_profileNotice = new QLabel(m_profileBox); // owned by the group box
    m_profileNotice->setObjectName(QStringLiteral("labelProfileNotice"));
    m_profileNotice->setWordWrap(true);
    m_profileNotice->hide();
    profileColumn->addWidget(m_profileNotice);
    auto *profileButtons = new QHBoxLayout; // owned by the column
    profileButtons->setObjectName(QStringLiteral("horizontalLayout"));
    m_profileAdd = makeButton(QStringLiteral("pushButtonProfileAdd"), QStringLiteral("dseinfuegen"), 0, m_profileBox);
    m_profileEdit = makeButton(QStringLiteral("pushButtonProfileEdit"), QStringLiteral("dsbearbeiten"), 0, m_profileBox);
    m_profileDelete = makeButton(QStringLiteral("pushButtonProfileDelete"), QStringLiteral("dsloeschen"), 0, m_profileBox);
    profileButtons->addWidget(m_profileAdd);
    profileButtons->addWidget(m_profileEdit);
    profileButtons->addWidget(m_profileDelete);
    profileColumn->addLayout(profileButtons);
    grid->addWidget(m_profileBox, 0, 0);

    m_userBox = new QGroupBox(m_userPage); // owned by the page
    m_userBox->setObjectName(QStringLiteral("groupBoxUser"));
    auto *userGrid = new QGridLayout(m_userBox); // owned by the group box
    userGrid->setObjectName(QStringLiteral("gridLayout_5"));
    auto *row = new QHBoxLayout; // owned by the grid
    row->setObjectName(QStringLiteral("horizontalLayout_10"));
    row->setSpacing(10);
    m_defaultTimeout = new QSpinBox(m_userBox); // owned by the group box
    m_defaultTimeout->setObjectName(QStringLiteral("spinBoxDefaultTimeout"));
    // The spin box clamps what is set from code: a stored timeout of 500 loads as 1000 and is
    // written back as 1000 at the next save. In the same way a stored port of 0 becomes 1.
    m_defaultTimeout->setRange(1000, 100000);
    m_defaultTimeout->setSingleStep(1000);
    m_defaultTimeout->setValue(10000);
    m_defaultTimeout->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_defaultTimeout->setMinimumWidth(150);
    m_broadcastPort = new QSpinBox(m_userBox); // owned by the group box
    m_broadcastPort->setObjectName(QStringLiteral("spinBoxBroadcastPort"));
    m_broadcastPort->setRange(1, 65535);
    m_broadcastPort->setValue(4800);
    m_broadcastPort->setAlignment(Qt::AlignCenter);
    m_broadcastPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    row->addWidget(m_defaultTimeout);
    row->addWidget(m_broadcastPort);
    userGrid->addLayout(row, 0, 0);
    grid->addWidget(m_userBox, 1, 0);
    return m_userPage;
}

QWidget *SettingsDialog::buildSystemPage()
{
    m_systemPage = new QWidget; // owned by the tab widget once added
    m_systemPage->setObjectName(QStringLiteral("system"));
    auto *grid = new QGridLayout(m_systemPage); // owned by the page
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(2);
    grid->setContentsMargins(5, 5, 5, 5);

    m_systemBox = new QGroupBox(m_systemPage); // owned by the page
    m_systemBox->setObjectName(QStringLiteral("groupBox_2"));
    // Kept as a member because its spacing is read again in fixSize and buildScreensTab.
    m_formLayout = new QFormLayout(m_systemBox); // owned by the group box
    m_formLayout->setObjectName(QStringLiteral("formLayout"));
    m_formLayout->setVerticalSpacing(2);
    // Adds one row with a new label and hands the label back through the reference, so the member
    // is set before applyFormTexts uses it.
    const auto addRow = [this](const char *labelName, const char *fieldName, QLabel *&label, QWidget *field) {
        label = new QLabel(m_systemBox); // owned by the group box
        label->setObjectName(QLatin1String(labelName));
        field->setObjectName(QLatin1String(fieldName));
        m_formLayout->addRow(label, field);
    };
    m_updates = new QCheckBox(m_systemBox);   // owned by the group box
    m_noSound = new QCheckBox(m_systemBox);   // owned by the group box
    m_english = new QCheckBox(m_systemBox);   // owned by the group box
    m_logLevel = new QComboBox(m_systemBox);  // owned by the group box
    m_logReset = new QComboBox(m_systemBox);  // owned by the group box
    addRow("label_7", "updatesCheckBox", m_updatesLabel, m_updates);
    addRow("noSoundLabel", "noSoundCheckBox", m_noSoundLabel, m_noSound);
    addRow("Englisch", "englishCheckbox", m_englishLabel, m_english);
    addRow("label_3", "comboBoxLoggingLevel", m_logLevelLabel, m_logLevel);
    m_logLevelLabel->setBuddy(m_logLevel);
    addRow("label", "comboBoxResetLog", m_logResetLabel, m_logReset);
    grid->addWidget(m_systemBox, 0, 0);

    m_cacheBox = new QGroupBox(m_systemPage); // owned by the page
    m_cacheBox->setObjectName(QStringLiteral("groupBox_3"));
    auto *outer = new QVBoxLayout(m_cacheBox); // owned by the group box
    outer->setObjectName(QStringLiteral("verticalLayout"));
    m_cacheColumn = new QVBoxLayout; // owned by the outer layout
    m_cacheColumn->setObjectName(QStringLiteral("verticalLayout_8"));
    outer->addLayout(m_cacheColumn);
    auto *enableRow = new QHBoxLayout; // owned by the column
    enableRow->setObjectName(QStringLiteral("horizontalLayout_12"));
    m_enableCacheLabel = new QLabel(m_cacheBox); // owned by the group box
    m_enableCacheLabel->setObjectName(QStringLiteral("label_EnableCache"));
    m_enableCache = new QCheckBox(m_cacheBox); // owned by the group box
    m_enableCache->setObjectName(QStringLiteral("checkBoxEnableCache"));
    m_clearAll = makeButton(QStringLiteral("buttonClearAllCaches"), QStringLiteral("dsloeschen"), ClearAllCaches, m_cacheBox);
    enableRow->addWidget(m_enableCacheLabel);
    enableRow->addWidget(m_enableCache);
    enableRow->addStretch(1);
    enableRow->addWidget(m_clearAll);
    m_cacheColumn->addLayout(enableRow);
    auto *fileRow = new QHBoxLayout; // owned by the column
    fileRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    m_fileCacheLabel = new QLabel(m_cacheBox); // owned by the group box
    m_fileCacheLabel->setObjectName(QStringLiteral("labelFileCache"));
    m_clearFiles = makeButton(QStringLiteral("buttonClearFileCache"), QStringLiteral("dsloeschen"), ClearFileCache, m_cacheBox);
    fileRow->addWidget(m_fileCacheLabel);
    fileRow->addWidget(m_clearFiles);
    m_cacheColumn->addLayout(fileRow);
    auto *iconRow = new QHBoxLayout; // owned by the column
    iconRow->setObjectName(QStringLiteral("horizontalLayout_13"));
    m_iconDateLabel = new QLabel(m_cacheBox); // owned by the group box
    m_iconDateLabel->setObjectName(QStringLiteral("labelIconDate"));
    m_clearIcons = makeButton(QStringLiteral("buttonClearIconCache"), QStringLiteral("dsloeschen"), ClearIconCache, m_cacheBox);
    iconRow->addWidget(m_iconDateLabel);
    iconRow->addWidget(m_clearIcons);
    m_cacheColumn->addLayout(iconRow);
    grid->addWidget(m_cacheBox, 1, 0);
    return m_systemPage;
}

QWidget *SettingsDialog::buildDesktopPage()
{
    m_desktopPage = new QWidget; // owned by the tab widget once added
    m_desktopPage->setObjectName(QStringLiteral("desktop"));
    auto *column = new QVBoxLayout(m_desktopPage); // owned by the page
    column->setObjectName(QStringLiteral("verticalLayout_6"));
    m_explanation = new QLabel(m_desktopPage); // owned by the page
    m_explanation->setObjectName(QStringLiteral("label_rechnung"));
    // The explanation's lines are longer than the dialog is wide in some languages.
    m_explanation->setWordWrap(true);
    column->addWidget(m_explanation);
    m_screenScrollArea = new QScrollArea(m_desktopPage); // owned by the page
    m_screenScrollArea->setObjectName(QStringLiteral("screenScrollArea"));
    // The contents follow the width of the area, and together with the minimum width set in
    // fixSize this leaves the height as the direction to scroll in.
    m_screenScrollArea->setWidgetResizable(true);
    auto *contents = new QWidget; // owned by the scroll area below
    contents->setObjectName(QStringLiteral("screenAreaContents"));
    contents->setGeometry(0, 0, 457, 348);
    auto *contentsColumn = new QVBoxLayout(contents); // owned by the contents
    contentsColumn->setObjectName(QStringLiteral("verticalLayout_10"));
    // Stays empty here; buildScreensTab later adds one group box for each screen it finds.
    m_screensLayout = new QVBoxLayout; // owned by the contents' column
    m_screensLayout->setObjectName(QStringLiteral("screens"));
    contentsColumn->addLayout(m_screensLayout);
    m_screenScrollArea->setWidget(contents);
    column->addWidget(m_screenScrollArea);
    auto *resetRow = new QHBoxLayout; // owned by the column
    resetRow->setObjectName(QStringLiteral("horizontalLayout_7"));
    m_resetButton = makeButton(QStringLiteral("resetBtn"), QStringLiteral("refresh_col"), 0, m_desktopPage);
    resetRow->addStretch(1);
    resetRow->addWidget(m_resetButton);
    resetRow->addStretch(1);
    column->addLayout(resetRow);
    return m_desktopPage;
}

// Sets the texts fixed in the code, at the end of buildForm and again on a language change. In the
// constructor applyTexts then overwrites those it has a number for. The labels for sound and
// English have none there and keep these texts.
void SettingsDialog::applyFormTexts()
{
    setWindowTitle(QStringLiteral("Einstellungen"));
    setButtonTexts(m_save, QStringLiteral("&Übernehmen"), QString());
    setButtonTexts(m_cancel, QStringLiteral("&Abbrechen"), QString());
    m_profileBox->setTitle(QStringLiteral("Profile"));
    setButtonTexts(m_profileAdd, QStringLiteral("&erstellen"), QString());
    setButtonTexts(m_profileEdit, QStringLiteral("&bearbeiten"), QString());
    setButtonTexts(m_profileDelete, QStringLiteral("&löschen"), QString());
    m_userBox->setTitle(QStringLiteral("Standard Parameter"));
    m_defaultTimeout->setPrefix(QStringLiteral("Timeout "));
    m_defaultTimeout->setSuffix(QStringLiteral(" ms"));
    m_broadcastPort->setPrefix(QStringLiteral("Std. Port "));
    // The user page may have lost its tab, and indexOf then gives -1. The other two pages are not
    // removed, so their tabs are set without a test.
    const int user = m_tabWidget->indexOf(m_userPage);
    if (user >= 0)
        m_tabWidget->setTabText(user, QStringLiteral("&Profile"));
    m_systemBox->setTitle(QStringLiteral("Haupteinstellungen"));
    m_updatesLabel->setText(QStringLiteral("Auto Updates:"));
    m_noSoundLabel->setText(QStringLiteral("Kein Sound"));
    m_englishLabel->setText(QStringLiteral("Englisch"));
    m_englishLabel->setToolTip(QStringLiteral("KRS Client Felder in englicher Sprache anzeigen"));
    m_logLevelLabel->setText(QStringLiteral("Log Hürde:"));
    m_logResetLabel->setText(QStringLiteral("Log Ersetzen"));
    m_logResetLabel->setToolTip(QStringLiteral("Wann soll die Log Datei gelöscht werden."));
    m_english->setToolTip(QStringLiteral("Client Datenm in englischer Sprachen anzeigen"));
    m_cacheBox->setTitle(QStringLiteral("Cache"));
    m_enableCacheLabel->setText(QStringLiteral("Aktivieren"));
    setButtonTexts(m_clearAll, QStringLiteral("Alles löschen"), QString());
    m_fileCacheLabel->setText(QStringLiteral("Dateien:"));
    setButtonTexts(m_clearFiles, QString(), QString());
    m_iconDateLabel->setText(QStringLiteral("Icons: "));
    setButtonTexts(m_clearIcons, QStringLiteral("..."), QString());
    m_tabWidget->setTabText(m_tabWidget->indexOf(m_systemPage), QStringLiteral("&System"));
    m_explanation->setText(QStringLiteral("Erklärlabel"));
    setButtonTexts(m_resetButton, QStringLiteral("zurücksetzten"), QStringLiteral("auf Systemstandard zurücksetzten"));
    m_tabWidget->setTabText(m_tabWidget->indexOf(m_desktopPage), QStringLiteral("Seite"));
}

// Gives the context's short text for a number, or the trimmed long one for tool tips, and a null
// string without a context. The result codes of the context's path call are looked up here as text
// numbers too.
QString SettingsDialog::text(int number, bool longText) const
{
    if (!m_context)
        return QString();
    return longText ? m_context->trl(number).trimmed() : m_context->tr(number);
}

// Without a context or an icon container the result is an empty QIcon, and list items and menu
// entries appear without a picture.
QIcon SettingsDialog::icon(const QString &name) const
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    return icons ? icons->icon(name) : QIcon();
}

// The argument np switches profile handling off: profiles are neither loaded nor saved, and the
// slots that add, edit, delete or mark one return at once.
bool SettingsDialog::noProfiles() const
{
    return m_context && m_context->hasArgument(QStringLiteral("np"));
}

void SettingsDialog::applyTexts()
{
    // clear() drops the selection, so the index is remembered and set again; on the first call it
    // is -1 and qMax makes it the first entry. The entries carry their text numbers 311 to 314 as
    // data. saveSettings stores that number and loadSettings takes 311 off again, so 312 means
    // index 1.
    const int current = qMax(0, m_logReset->currentIndex());
    m_logReset->clear();
    for (int number = 311; number <= 314; ++number)
        m_logReset->addItem(text(number), number);
    m_logReset->setCurrentIndex(current);

    const auto tab = [this](QWidget *page, int number) {
        const int index = m_tabWidget->indexOf(page);
        if (index < 0)
            return;
        m_tabWidget->setTabText(index, text(number));
        m_tabWidget->setTabToolTip(index, text(number, true));
    };
    tab(m_userPage, 13);
    tab(m_systemPage, 21);
    tab(m_desktopPage, 300);
    m_userBox->setTitle(text(14));
    m_profileBox->setTitle(text(17));
    m_systemBox->setTitle(text(22));
    m_updatesLabel->setText(text(23));
    m_updatesLabel->setToolTip(text(23, true));
    m_logLevelLabel->setText(text(26));
    m_logLevelLabel->setToolTip(text(26, true));
    m_logResetLabel->setText(text(310));
    m_logResetLabel->setToolTip(text(310, true));
    m_cacheBox->setTitle(text(30));
    m_cacheBox->setToolTip(text(30, true));
    m_enableCacheLabel->setText(text(31));
    m_enableCacheLabel->setToolTip(text(31, true));
    m_enableCache->setToolTip(text(31, true));
    const auto caption = [this](StyledButton *button, int number) {
        setButtonTexts(button, text(number), text(number, true));
    };
    caption(m_save, 41);
    caption(m_cancel, 40);
    caption(m_profileAdd, 18);
    caption(m_profileEdit, 19);
    caption(m_profileDelete, 20);
    caption(m_clearAll, 32);
    caption(m_clearIcons, 35);
    caption(m_clearFiles, 36);
    caption(m_resetButton, 302);

    // The caption ends with the number of files in the file cache at this moment. An empty folder
    // name counts as 0 files.
    const QString files = fileCacheFolder();
    m_fileCacheLabel->setText(text(33) + QLatin1Char(' ') + QString::number(countFiles(files)));
    // The text set from this is provisional during construction: loadCacheSettings runs later and
    // writes "No icons" over it when no date is stored.
    const QString iconDate = m_settings ? m_settings->value(QStringLiteral("CACHE/IconDate")).toString() : QString();
    m_iconDateLabel->setText(iconDate.isEmpty() ? text(34) : text(34) + QLatin1Char(' ') + iconDate);
}

// Asks the context for the folder of the file cache. A failure is reported through showIssue and
// does not stop the caller; the result code doubles as the number of the message text. The folder
// is handed back as the path call left it.
QString SettingsDialog::fileCacheFolder()
{
    if (!m_context || !m_context->getSettings())
        return QString();
    QString folder;
    QString detail;
    const int result = m_context->path(folder, GlobalContext::FileFolder, detail);
    if (result != GlobalContext::PathOk)
        emit showIssue(InteractionModel(text(result), detail, krsGlobals::Warning, QString(), QString(), -1));
    return folder;
}

// Runs at the end of the constructor and again for each new colour design. The buttons update
// themselves in any case, the palettes only when there is a colour table.
void SettingsDialog::applyPalettes()
{
    for (StyledButton *button : {m_clearAll, m_clearIcons, m_clearFiles, m_profileAdd, m_profileEdit, m_profileDelete,
                                 m_resetButton, m_save, m_cancel})
        button->updateDesign();
    // Without a colour design the table is empty: the system's palette stays.
    if (!m_context || !m_context->hasModel(GlobalContext::Colors))
        return;
    QPalette palette = this->palette();
    m_context->getColorModel().setPalette(0, palette);
    for (QWidget *widget : {static_cast<QWidget *>(m_logReset), static_cast<QWidget *>(m_logLevel),
                            static_cast<QWidget *>(m_screenScrollArea)})
        widget->setPalette(palette);
    // Starts from the dialog's palette again, so nothing set for the widgets with number 0 is
    // carried over into the fields that use number 5.
    palette = this->palette();
    m_context->getColorModel().setPalette(5, palette);
    for (QWidget *widget : {static_cast<QWidget *>(m_broadcastPort), static_cast<QWidget *>(m_defaultTimeout)})
        widget->setPalette(palette);
    m_profileList->setPalette(palette);
}

// Gives the dialog one fixed size, computed from the row height of the font and from the size
// hints of its contents. c is that row height, taken from the context's metrics or, without them,
// from the dialog's own font.
void SettingsDialog::fixSize()
{
    ZWFontMetrics *metrics = m_context ? m_context->fontMetrics(-1, -1) : nullptr;
    const int c = metrics ? metrics->rowHeight() : fontMetrics().height();
    // A form layout whose two spacings differ reports -1; qMax turns this into 0, so it cannot
    // shrink the sums below.
    const int s = qMax(0, m_formLayout->spacing());
    // A check box without text of its own is a box, not a bar across the row.
    for (QCheckBox *box : {m_updates, m_noSound, m_english, m_enableCache})
        box->setFixedSize(c, c);
    // The rows keep the height their fields need: the heights from the character cell alone
    // cut the combo boxes' texts.
    m_systemBox->setFixedHeight(qMax(int(5 * c + 4 * s + 1.5 * c), m_systemBox->sizeHint().height()));
    // Three rows, two gaps and one and a half text lines for title and frame: with h 24, t 6 and c
    // 16 that is 72 + 12 + 24 = 108. The box's own size hint wins if it is larger.
    const int h = m_clearAll->sizeHint().height();
    const int t = qMax(0, m_cacheColumn->spacing());
    m_cacheBox->setFixedHeight(qMax(int(3 * h + 2 * t + 1.5 * c), m_cacheBox->sizeHint().height()));
    // Height for 21 text rows: with c 16 and s 0 that is 336 pixels. The larger of this and the
    // system page's height decides how high the dialog gets.
    const int listHeight = (s + c) * 21;
    const int systemHeight = m_systemBox->height() + m_cacheBox->height() + 20;
    const int p = m_profileAdd->parentWidget()->layout() ? 6 : 0;
    const int boxWidth = 2 * (m_profileAdd->sizeHint().width() + 2 * p) + m_profileDelete->sizeHint().width()
        + m_profileEdit->sizeHint().width();
    m_profileBox->resize(boxWidth, m_profileBox->height());
    // The screens' fields scroll up and down when they are many, never sideways.
    m_screenScrollArea->setMinimumWidth(m_screenScrollArea->widget()->minimumSizeHint().width()
                                        + 2 * m_screenScrollArea->frameWidth());
    // Wide enough for the longest caption of the system page and the explanation of the screens,
    // and for the screens' fields.
    const int width = qMax(qMax(qMax(boxWidth, m_defaultTimeout->sizeHint().width() + m_broadcastPort->sizeHint().width() + 10),
                                qMax(m_systemBox->sizeHint().width(), m_cacheBox->sizeHint().width()))
                               + 30,
                           m_tabWidget->minimumSizeHint().width() + 10);
    const int height = qMax(listHeight, systemHeight) + 20 + 2 * m_save->sizeHint().height();
    // setFixedSize overrides the minimum size set in the constructor, so the same lower limits,
    // 322 by 451, are applied here again.
    setFixedSize(qMax(width, 322), qMax(height, 451));
}

void SettingsDialog::showTab(int index)
{
    // The index counts the tabs as if the profiles tab were there. Without it the others sit one
    // lower: 1 becomes 0 and 2 becomes 1. An index of 0 then asks for the tab that is not there,
    // becomes -1 and is ignored.
    const int target = m_profilesTabIndex < 0 ? index - 1 : index;
    if (target >= 0 && target < m_tabWidget->count())
        m_tabWidget->setCurrentIndex(target);
}

// --- loading and saving --------------------------------------------------------------------

void SettingsDialog::loadSettings()
{
    // Without settings the fields keep the values given to them when the pages were built.
    if (!m_settings)
        return;
    QSettings &settings = *m_settings;
    // A group has to be closed before the next section begins; a missing endGroup would put the
    // later keys under this prefix.
    settings.beginGroup(QStringLiteral("GENERALS"));
    // A missing key leaves the defaults from buildUserPage in place: 4800 for the port and 10000
    // for the timeout.
    if (settings.contains(QStringLiteral("preSelectedPort")))
        m_broadcastPort->setValue(settings.value(QStringLiteral("preSelectedPort")).toInt());
    if (settings.contains(QStringLiteral("preSelectedTimeout")))
        m_defaultTimeout->setValue(settings.value(QStringLiteral("preSelectedTimeout")).toInt());
    settings.endGroup();

    settings.beginGroup(QStringLiteral("SYSTEM"));
    m_updates->setChecked(settings.value(QStringLiteral("UpdatesEnable"), true).toBool());
    m_noSound->setChecked(settings.value(QStringLiteral("NoSound"), false).toBool());
    m_english->setChecked(settings.value(QStringLiteral("english"), false).toBool());
    // Without a stored entry everything is logged, which is index 1. A stored 0 selects errors
    // only, and so does a text that is no number, because toInt gives 0 for it.
    const bool errorsOnly = settings.contains(QStringLiteral("LogThreshold"))
        && settings.value(QStringLiteral("LogThreshold")).toInt() == 0;
    m_logLevel->setCurrentIndex(errorsOnly ? 0 : 1);
    // This key is not read but removed when it is found, and so is a LogThreshold outside the
    // group further down. That leaves the entry inside SYSTEM as the one that counts.
    if (settings.contains(QStringLiteral("LoggingThreshold")))
        settings.remove(QStringLiteral("LoggingThreshold"));
    if (settings.contains(QStringLiteral("LogReset"))) {
        // The stored value is a text number. One outside 311 to 314 fails the range check and
        // leaves the selection made by applyTexts.
        const int index = settings.value(QStringLiteral("LogReset")).toInt() - 311;
        if (index >= 0 && index < m_logReset->count())
            m_logReset->setCurrentIndex(index);
    }
    settings.endGroup();
    if (settings.contains(QStringLiteral("LogThreshold")))
        settings.remove(QStringLiteral("LogThreshold"));

    // The loading helpers use m_settings without a check of their own and name their keys from the
    // top level. They may run only after the null check above and with no group open.
    loadCacheSettings();
    if (!noProfiles())
        loadProfiles();
    fillProfileList();
}

// Moves the form's values into the settings, has them written and closes the dialog. Without
// settings it does nothing, and the dialog stays open.
void SettingsDialog::saveSettings()
{
    if (!m_settings)
        return;
    QSettings &settings = *m_settings;
    settings.beginGroup(QStringLiteral("GENERALS"));
    settings.setValue(QStringLiteral("LastChangeDate"),
                      QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss - dd.MM.yyyy")));
    settings.setValue(QStringLiteral("preSelectedPort"), m_broadcastPort->value());
    settings.setValue(QStringLiteral("preSelectedTimeout"), m_defaultTimeout->value());
    settings.endGroup();

    settings.beginGroup(QStringLiteral("SYSTEM"));
    settings.setValue(QStringLiteral("UpdatesEnable"), m_updates->isChecked());
    settings.setValue(QStringLiteral("NoSound"), m_noSound->isChecked());
    settings.setValue(QStringLiteral("english"), m_english->isChecked());
    // The file keeps the entry (0 errors only, 1 everything), which the logger reads as 0 or 4;
    // the running logger takes the level itself.
    const int entry = m_logLevel->currentIndex() == 1 ? 1 : 0;
    if (m_context && m_context->getLogger())
        m_context->getLogger()->changeLoggingThreshold(entry == 1 ? krsGlobals::LogDebug : krsGlobals::LogError);
    settings.setValue(QStringLiteral("LogThreshold"), entry);
    settings.setValue(QStringLiteral("LogReset"), m_logReset->currentData());
    settings.endGroup();

    // These keys are cleared away at each save. What the dialog keeps of this kind is written
    // elsewhere: user name, domain and password choice with the profile, port and timeout under
    // GENERALS.
    settings.beginGroup(QStringLiteral("USER"));
    for (const char *key : {"preSelectedUsername", "lastLoginTimeCode", "preSelectedDomain", "autoLogin",
                            "savePassword", "preSelectedPort", "preSelectedTimeout"})
        settings.remove(QLatin1String(key));
    settings.endGroup();

    settings.setValue(QStringLiteral("CACHE/CacheAllowed"), m_enableCache->isChecked());
    // With np loadSettings has not read the profiles, so m_profiles is empty. saveProfiles would
    // then remove each stored group and write none back; the test keeps the stored profiles as
    // they are.
    if (!noProfiles())
        saveProfiles();
    saveScreenSettings();
    // setValue reports no error. Whether the file could be written shows in status after sync, so
    // the order of sync, status and accept matters.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        // Nothing the user changed has reached the disk: keep the dialog open.
        emit showIssue(InteractionModel(QStringLiteral("Einstellungen nicht gespeichert"),
                                        QStringLiteral("Die Einstellungsdatei ") + settings.fileName()
                                            + QStringLiteral(" konnte nicht geschrieben werden."),
                                        krsGlobals::Error, QString(), QString(), -1));
        return;
    }

    if (m_context) {
        // Asks for the folders one after the other so that one which cannot be used is reported
        // now. The loop stops at the first failure, which leaves the user with a single message.
        // The settings are stored by then, so the dialog still closes.
        for (GlobalContext::PathType kind : {GlobalContext::BaseFolder, GlobalContext::LogFolder,
                                             GlobalContext::CacheFolder, GlobalContext::IconFolder,
                                             GlobalContext::FileFolder}) {
            QString folder;
            QString detail;
            const int result = m_context->path(folder, kind, detail);
            if (result != GlobalContext::PathOk) {
                emit showIssue(InteractionModel(text(result), detail, krsGlobals::Warning, QString(), QString(), -1));
                break;
            }
        }
    }
    accept();
}

// --- profiles ------------------------------------------------------------------------------

const ProfileData *SettingsDialog::profile(int number) const
{
    // Gives nullptr for a number that is not in the map, which is also the case while that profile
    // is open in editProfile. The map owns the object, so the pointer must not be kept beyond the
    // profile's deletion.
    const auto it = m_profiles.find(number);
    return it == m_profiles.end() ? nullptr : it->second.get();
}

namespace {

// The keys the dialog reads and writes in a profile's group; others (the login page's own)
// are carried over as they are.
bool isDialogProfileKey(const QString &key)
{
    // Names are compared exactly, with upper and lower case. A key outside the list, such as
    // Userpass, is put aside by saveProfiles and written back without being interpreted.
    static const QStringList keys{QStringLiteral("Name"),    QStringLiteral("Username"),
                                  QStringLiteral("LastLoginDate"), QStringLiteral("Host"),
                                  QStringLiteral("Domain"),  QStringLiteral("Port"),
                                  QStringLiteral("Timeout"), QStringLiteral("Default"),
                                  QStringLiteral("savePass"), QStringLiteral("autoLoginActive"),
                                  QStringLiteral("savePassEnabled")};
    return keys.contains(key);
}

} // namespace

void SettingsDialog::loadProfiles()
{
    // Works in three passes: names that are plain numbers, then other spellings of a number, then
    // the rest on the lowest free numbers. With the groups 7, 07 and abc, 7 keeps its number and
    // 07 finds it taken. The two left over are numbered in the order they were put aside: abc
    // becomes 1 and 07 becomes 2.
    QSettings &settings = *m_settings;
    settings.beginGroup(QStringLiteral("PROFILES"));
    const QStringList groups = settings.childGroups();
    // A group's name is its number in decimal ("07" is 7); a name that is no number, 0, or a
    // number already taken gets a free one below, so no stored profile overwrites another.
    QStringList renumbered;
    // Reads one group into a profile with the given number and notes which group it came from.
    // saveProfiles needs that name to find the keys to carry over, since the profile may be
    // written under another number.
    const auto load = [&settings, this](const QString &group, int number) {
        settings.beginGroup(group);
        // Missing keys give empty texts, 0 or false. The port is cut to its low 16 bits, so a
        // stored 65616 would be read as 80.
        m_profiles[number] = std::make_unique<ProfileData>(
            number, settings.value(QStringLiteral("Name")).toString(),
            settings.value(QStringLiteral("Username")).toString(),
            settings.value(QStringLiteral("LastLoginDate")).toByteArray(),
            settings.value(QStringLiteral("Host")).toString(),
            quint16(settings.value(QStringLiteral("Port"), 0).toInt() & 0xffff),
            settings.value(QStringLiteral("Default"), false).toBool(),
            settings.value(QStringLiteral("savePass"), false).toBool(),
            settings.value(QStringLiteral("autoLoginActive"), false).toBool(),
            settings.value(QStringLiteral("savePassEnabled"), false).toBool(),
            settings.value(QStringLiteral("Timeout"), 0).toInt(),
            settings.value(QStringLiteral("Domain")).toString());
        m_storedGroups[number] = group;
        settings.endGroup();
    };
    // A plain spelling keeps its number before another spelling of it.
    QStringList otherSpellings;
    for (const QString &group : groups) {
        bool ok = false;
        const int number = group.toInt(&ok, 10);
        if (!ok || number == 0)
            renumbered.append(group);
        else if (group != QString::number(number))
            otherSpellings.append(group);
        else if (!m_profiles.count(number))
            load(group, number);
        else
            renumbered.append(group);
    }
    for (const QString &group : otherSpellings) {
        const int number = group.toInt(nullptr, 10);
        if (!m_profiles.count(number))
            load(group, number);
        else
            renumbered.append(group);
    }
    // The counter only moves upwards. That is enough, because load occupies the number found
    // before the next search begins.
    int free = 1;
    for (const QString &group : renumbered) {
        while (m_profiles.count(free))
            ++free;
        load(group, free);
    }
    settings.endGroup();

    m_profileNotice->setVisible(!renumbered.isEmpty());
    if (renumbered.isEmpty())
        return;
    // Their stored group names cannot be shown in the list: say under which numbers they are.
    QStringList moves;
    // The map from number to group name is searched for the renumbered groups; each one found
    // gives the quoted group name, an arrow and its new number.
    for (const auto &entry : m_storedGroups) {
        if (renumbered.contains(entry.second))
            moves.append(QStringLiteral("\u201e") + entry.second + QStringLiteral("\u201c \u2192 ")
                         + QString::number(entry.first));
    }
    m_profileNotice->setText(QStringLiteral("Profilgruppen ohne eigene Nummer erhalten beim \u00dcbernehmen eine neue: ")
                             + moves.join(QStringLiteral(", ")));
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(QStringLiteral("Einstellungen: ") + m_profileNotice->text(),
                                    krsGlobals::Warning);
}

void SettingsDialog::saveProfiles()
{
    // Rewrites the whole PROFILES group: foreign keys are put aside, the stored groups are
    // removed, and then the profiles in the map are written under their numbers. The removal is
    // what makes deleted profiles and spellings such as 07 disappear from the file.
    QSettings &settings = *m_settings;
    settings.beginGroup(QStringLiteral("PROFILES"));
    // What the login page keeps in a group (the host a saved password belongs to) survives
    // the rewrite with the group's profile.
    std::map<QString, QVariantMap> kept;
    // childGroups returns a list of its own, so removing groups inside the loop does not disturb
    // it. endGroup has to come before remove, because the name is taken relative to the group that
    // is open.
    for (const QString &group : settings.childGroups()) {
        settings.beginGroup(group);
        for (const QString &key : settings.allKeys()) {
            if (!isDialogProfileKey(key))
                kept[group].insert(key, settings.value(key));
        }
        settings.endGroup();
        settings.remove(group);
    }
    for (const auto &entry : m_profiles) {
        const ProfileData &data = *entry.second;
        settings.beginGroup(QString::number(entry.first));
        // A profile created in this dialog has no stored group and gets no carried-over keys. The
        // carried keys are written first and the dialog's own after them, so the dialog's values
        // win if a name occurs in both.
        const auto stored = m_storedGroups.find(entry.first);
        if (stored != m_storedGroups.end()) {
            const QVariantMap extra = kept[stored->second];
            for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) {
                // An older saved password that the login page would prefer goes with the choice
                // not to save it.
                if (!data.savePass() && it.key() == QLatin1String("Userpass"))
                    continue;
                settings.setValue(it.key(), it.value());
            }
        }
        settings.setValue(QStringLiteral("Name"), data.name());
        settings.setValue(QStringLiteral("Username"), data.userName());
        // If the password is not to be saved, an empty text replaces the stored bytes, so none of
        // them remain under this key.
        settings.setValue(QStringLiteral("LastLoginDate"), data.savePass() ? QVariant(data.storedPassword())
                                                                           : QVariant(QString()));
        settings.setValue(QStringLiteral("Host"), data.hostName());
        settings.setValue(QStringLiteral("Domain"), data.domain());
        settings.setValue(QStringLiteral("Port"), int(data.port()));
        settings.setValue(QStringLiteral("Timeout"), data.timeout());
        settings.setValue(QStringLiteral("Default"), data.isDefault());
        settings.setValue(QStringLiteral("savePass"), data.savePass());
        settings.setValue(QStringLiteral("autoLoginActive"), data.autoLoginActive());
        // Read by the login page: a save must not take the permission away.
        settings.setValue(QStringLiteral("savePassEnabled"), data.savePassEnabled());
        settings.endGroup();
    }
    settings.endGroup();
}

// In this dialog 0 is passed for a button that may be used and 3 for one that may not.
void SettingsDialog::setButtonState(StyledButton *button, int state)
{
    button->setButtonState(state);
}

// Rebuilds the list from m_profiles after each change to them. Clearing it drops the selection, so
// Edit and Delete are switched off until a row is chosen and manageProfileIsSelected switches them
// on.
void SettingsDialog::fillProfileList()
{
    m_profileList->clear();
    setButtonState(m_profileEdit, 3);
    setButtonState(m_profileDelete, 3);
    for (const auto &entry : m_profiles) {
        const ProfileData &data = *entry.second;
        auto *item = new QListWidgetItem(icon(QStringLiteral("datensatz")), data.name(), m_profileList); // owned by the list
        item->setData(ProfileNumberRole, entry.first);
        if (data.isDefault()) {
            QFont bold = item->font();
            bold.setWeight(75);
            item->setFont(bold);
        }
        item->setToolTip(data.userName() + QLatin1Char('@') + data.hostName() + QLatin1Char(':')
                         + QString::number(data.port()));
    }
    if (noProfiles()) {
        for (StyledButton *button : {m_profileAdd, m_profileEdit, m_profileDelete})
            setButtonState(button, 3);
        m_profileList->setEnabled(false);
        return;
    }
    m_profileList->setEnabled(true);
    if (int(m_profiles.size()) < MaxProfiles) {
        setButtonState(m_profileAdd, 0);
        m_profileAdd->setToolTipText(QStringLiteral("Ein neues Profil anlegen."));
    } else {
        setButtonState(m_profileAdd, 3);
        m_profileAdd->setToolTipText(QStringLiteral("Es sind maximal 10 Profile erlaubt."));
    }
}

void SettingsDialog::manageProfileIsSelected()
{
    // currentRow is -1 when no item is current, as in an empty list. With np the two buttons stay
    // off even if a row is current.
    const int state = m_profileList->currentRow() < 0 || noProfiles() ? 3 : 0;
    setButtonState(m_profileDelete, state);
    setButtonState(m_profileEdit, state);
}

void SettingsDialog::addProfile()
{
    // The limits are tested here again and not left to the button state that fillProfileList has
    // set. MaxProfiles bounds how many profiles there are, ProfileNumberLimit how high a number
    // may go.
    if (int(m_profiles.size()) > ProfileNumberLimit || int(m_profiles.size()) >= MaxProfiles || noProfiles())
        return;
    // Takes the lowest number not in use: with 1, 2 and 4 taken the new profile becomes 3.
    int number = 1;
    while (number <= ProfileNumberLimit && m_profiles.count(number))
        ++number;
    if (number > ProfileNumberLimit)
        return;
    // The new profile belongs to this function until the dialog is accepted. On Cancel it is
    // destroyed on return and the map has not been touched.
    auto created = std::make_unique<ProfileData>(number);
    created->setSavePassEnabled(true);
    ProfileDialog dialog(created.get(), m_context, this);
    dialog.setWindowTitle(QStringLiteral("Profil erstellen"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int key = created->number();
    m_profiles[key] = std::move(created);
    fillProfileList();
}

void SettingsDialog::editProfile()
{
    QListWidgetItem *item = m_profileList->currentItem();
    if (!item || item->text().isEmpty() || noProfiles())
        return;
    const auto it = m_profiles.find(item->data(ProfileNumberRole).toInt());
    if (it == m_profiles.end())
        return;
    // The profile leaves the map while its dialog is open and goes back under its own number
    // afterwards, after Save and Cancel alike. Cancel has changed nothing in it, so the result of
    // exec need not be looked at.
    std::unique_ptr<ProfileData> edited = std::move(it->second);
    m_profiles.erase(it);
    ProfileDialog dialog(edited.get(), m_context, this);
    dialog.setWindowTitle(QStringLiteral("Profil ") + edited->name() + QStringLiteral(" bearbeiten"));
    dialog.exec();
    const int key = edited->number();
    m_profiles[key] = std::move(edited);
    fillProfileList();
}

void SettingsDialog::editProfileDoubleClick(const QModelIndex &index)
{
    Q_UNUSED(index)
    editProfile();
}

void SettingsDialog::deleteProfile()
{
    QListWidgetItem *item = m_profileList->currentItem();
    if (!item || noProfiles())
        return;
    const auto it = m_profiles.find(item->data(ProfileNumberRole).toInt());
    if (it == m_profiles.end())
        return;
    // Taken out before the question and held here, so its name can be shown and the object can go
    // back into the map if the user declines. Otherwise it is destroyed on return.
    std::unique_ptr<ProfileData> doomed = std::move(it->second);
    m_profiles.erase(it);
    QMessageBox question(QMessageBox::Question, text(55), text(55, true) + QStringLiteral(" : ") + doomed->name(),
                         QMessageBox::NoButton, this);
    question.setObjectName(QStringLiteral("deleteProfileQuestion"));
    QPushButton *cancel = question.addButton(text(40), QMessageBox::RejectRole);
    QPushButton *ok = question.addButton(text(61), QMessageBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("cancelDelete"));
    ok->setObjectName(QStringLiteral("confirmDelete"));
    // Return confirms the deletion. The escape button has to be set, because the test after exec
    // compares with Cancel: this way Escape or closing the box counts as a no.
    question.setDefaultButton(ok);
    question.setEscapeButton(cancel);
    question.exec();
    if (question.clickedButton() == cancel) {
        const int key = doomed->number();
        m_profiles[key] = std::move(doomed);
    } else {
        // The freed number can be given to a new profile. If the group name stayed noted here,
        // that profile would be saved with the foreign keys of the deleted one.
        m_storedGroups.erase(doomed->number());
    }
    fillProfileList();
}

void SettingsDialog::changeDefaultProfil()
{
    QListWidgetItem *item = m_profileList->currentItem();
    if (!item || noProfiles())
        return;
    const int number = item->data(ProfileNumberRole).toInt();
    // Sets the flag for the chosen number and clears it for the others, so there is at most one
    // default afterwards. The file learns of it at the next save.
    for (auto &entry : m_profiles)
        entry.second->setDefault(entry.first == number);
    fillProfileList();
}

void SettingsDialog::showContextMenuForProfile(const QPoint &pos)
{
    if (!m_profileList->itemAt(pos) || noProfiles())
        return;
    // Built at the first call and kept, so later calls show the icons and texts of that moment.
    // The entries work on the list's current item, which is why the slots need no position.
    if (!m_profileMenu) {
        m_profileMenu = new QMenu(tr("Profil Menu"), this); // owned by the dialog
        m_profileMenu->setObjectName(QStringLiteral("profileMenu"));
        QAction *standard = m_profileMenu->addAction(icon(QStringLiteral("favorit2")), text(42));
        standard->setObjectName(QStringLiteral("actionDefault"));
        connect(standard, &QAction::triggered, this, &SettingsDialog::changeDefaultProfil);
        QAction *edit = m_profileMenu->addAction(icon(QStringLiteral("dsbearbeiten")), text(19));
        edit->setObjectName(QStringLiteral("actionEdit"));
        connect(edit, &QAction::triggered, this, &SettingsDialog::editProfile);
        QAction *remove = m_profileMenu->addAction(icon(QStringLiteral("dsloeschen")), text(20));
        remove->setObjectName(QStringLiteral("actionDelete"));
        connect(remove, &QAction::triggered, this, &SettingsDialog::deleteProfile);
    }
    // An item view reports the position relative to its viewport, so the viewport has to do the
    // mapping; the list widget itself would be off by its frame.
    m_profileMenu->exec(m_profileList->viewport()->mapToGlobal(pos));
}

// --- the cache -----------------------------------------------------------------------------

void SettingsDialog::loadCacheSettings()
{
    // Sets the check box and the three buttons from the settings. The later steps can take back
    // what the first one allowed: clearing icons needs a stored icon date, clearing files at least
    // one file in the folder.
    QSettings &settings = *m_settings;
    const bool allowed = settings.value(QStringLiteral("CACHE/CacheAllowed"), false).toBool();
    m_enableCache->setChecked(allowed);
    if (allowed) {
        // Called directly because the check box's signal is not connected yet while the
        // constructor loads the settings.
        manageCacheElements(Qt::Checked);
    } else {
        for (StyledButton *button : {m_clearAll, m_clearIcons, m_clearFiles})
            setButtonState(button, 3);
    }
    if (settings.value(QStringLiteral("CACHE/IconDate")).toString().isEmpty()) {
        setButtonState(m_clearIcons, 3);
        m_iconDateLabel->setText(QStringLiteral("No icons"));
    } else if (allowed) {
        setButtonState(m_clearIcons, 0);
    }
    QString folder;
    QString detail;
    const bool hasFiles = m_context && m_context->path(folder, GlobalContext::FileFolder, detail) == GlobalContext::PathOk
        && countFiles(folder) > 0;
    setButtonState(m_clearFiles, allowed && hasFiles ? 0 : 3);
}

void SettingsDialog::manageCacheElements(int checkState)
{
    // Unchecking switches all three buttons off. Checking switches Clear All on, but the other two
    // only if there is something to clear; without that they keep the state they have. The partly
    // checked state is passed over. The choice itself is stored by saveSettings.
    if (checkState == Qt::Unchecked) {
        for (StyledButton *button : {m_clearAll, m_clearIcons, m_clearFiles})
            setButtonState(button, 3);
        return;
    }
    if (checkState != Qt::Checked)
        return;
    if (m_settings && !m_settings->value(QStringLiteral("CACHE/IconDate")).toString().isEmpty())
        setButtonState(m_clearIcons, 0);
    QString folder;
    QString detail;
    if (m_context && m_context->path(folder, GlobalContext::FileFolder, detail) == GlobalContext::PathOk
        && countFiles(folder) > 0)
        setButtonState(m_clearFiles, 0);
    setButtonState(m_clearAll, 0);
}

int SettingsDialog::countFiles(const QString &folder)
{
    // An empty name has to be caught, because QDir takes it for the current directory and would
    // count the files there. Only files directly in the folder are counted, not those in
    // sub-folders, and hidden ones are left out.
    if (folder.isEmpty())
        return 0;
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort).size();
}

bool SettingsDialog::clearCache(GlobalContext::PathType kind)
{
    // Returns true if the folder was emptied. Without settings, or when CacheFolder reports a
    // failure, the result is false; in the second case the reason goes to the log as a warning.
    if (!m_settings)
        return false;
    // The folder comes from the same keys the context reads; only a strict sub-folder of the
    // base folder is emptied, whatever the settings say.
    const CacheFolder folder = CacheFolder::fromSettings(
        *m_settings, kind == GlobalContext::IconFolder ? QStringLiteral("IconPath") : QStringLiteral("FilePath"));
    QString reason;
    if (folder.clear(&reason))
        return true;
    if (Logger *logger = m_context ? m_context->getLogger() : nullptr)
        logger->log(reason, krsGlobals::Warning);
    return false;
}

void SettingsDialog::processClearCache(bcallTyp record)
{
    // The record is a plain block of bytes, and memcpy reads the four-byte number without needing
    // it to be aligned. It is the evsub that buildSystemPage gave the button.
    qint32 evsub = 0;
    std::memcpy(&evsub, record.bytes + EventRecord::Element, sizeof evsub);
    // The date is written and synced at once, so cancelling the dialog afterwards does not bring
    // it back. The button goes off, since it is offered only when there is a date.
    const auto resetIconDate = [this] {
        m_settings->setValue(QStringLiteral("CACHE/IconDate"), QString());
        m_settings->setValue(QStringLiteral("CACHE/IconDateServerFormat"), 0);
        m_settings->sync();
        setButtonState(m_clearIcons, 3);
        m_iconDateLabel->setText(QStringLiteral("No icons"));
    };
    const auto filesCleared = [this] {
        setButtonState(m_clearFiles, 3);
        m_fileCacheLabel->setText(text(33) + QStringLiteral(" 0"));
    };
    switch (evsub) {
    case ClearAllCaches:
        clearCache(GlobalContext::IconFolder);
        clearCache(GlobalContext::FileFolder);
        resetIconDate();
        filesCleared();
        break;
    case ClearIconCache:
        clearCache(GlobalContext::IconFolder);
        resetIconDate();
        break;
    case ClearFileCache:
        clearCache(GlobalContext::FileFolder);
        filesCleared();
        break;
    default:
        break;
    }
}

// --- the screens ---------------------------------------------------------------------------

void SettingsDialog::buildScreensTab()
{
    // Copies what the system reports for each screen. The position in m_screens serves as the
    // screen's number from here on: for the lists of fields, the ids of the radio buttons and the
    // groups under SCREENS in the file.
    const ScreenInventory inventory = ScreenInventory::current(nullptr);
    for (const ScreenInventory::Screen &screen : inventory.screens) {
        ScreenValues values;
        values.name = screen.name;
        values.widthMm = screen.physicalSize.width();
        values.heightMm = screen.physicalSize.height();
        values.widthPx = screen.size.width();
        values.heightPx = screen.size.height();
        values.dpiX = screen.physicalDpiX;
        values.dpiY = screen.physicalDpiY;
        m_screens.append(values);
    }
    const int count = m_screens.size();
    // There is a choice of main screen only with two or more screens. With one, the stored number
    // is not read and 0 stands, whatever an earlier setup has left.
    const int mainScreen =
        count >= 2 && m_settings ? m_settings->value(QStringLiteral("SCREENS/usedScreen"), 0).toInt() : 0;
    QPalette palette = this->palette();
    if (m_context && m_context->hasModel(GlobalContext::Colors))
        m_context->getColorModel().setPalette(5, palette);
    // The formulas shown are the ones calculateDesktopSizes works with. 25.4 is the number of
    // millimetres in an inch: 527 mm on 1920 pixels give a d1p of 0,274 and about 92,5 dpi.
    m_explanation->setText(text(303) + QLatin1Char('\n') + text(303, true) + QLatin1Char('\n') + text(304)
                           + QLatin1Char('\n') + text(304, true) + QStringLiteral("\nd1p = Gr(mm) / Gr(Pixel)\n")
                           + QStringLiteral("dpi = 25,4 / d1p"));

    for (int i = 0; i < count; ++i) {
        const ScreenValues &screen = m_screens.at(i);
        auto *box = new QGroupBox(text(300) + QLatin1Char(' ') + QString::number(i + 1) + QStringLiteral(" (")
                                      + screen.name + QLatin1Char(')'),
                                  this); // owned by the dialog, shown in the screens' layout
        box->setObjectName(QStringLiteral("screen%1").arg(i));
        // Row 0 is for the choice of the main screen. Rows 1 to 3 deal with the width and rows 4
        // to 6 with the height: a heading, the system's values and the user's own below them.
        auto *grid = new QGridLayout(box); // owned by the group box
        // A form without one common spacing reports none (-1), and the grid then keeps the
        // style's own.
        grid->setSpacing(2 * m_formLayout->spacing());
        if (count >= 2) {
            auto *row = new QHBoxLayout; // owned by the grid
            auto *label = new QLabel(text(309) + (i == 0 ? QStringLiteral(" (default)") : QString()), box); // owned by the box
            label->setToolTip(text(309, true));
            label->setPalette(palette);
            auto *radio = new QRadioButton(box); // owned by the box
            radio->setObjectName(QStringLiteral("mainScreen%1").arg(i));
            radio->setChecked(i == mainScreen);
            // The id is the screen's number, which saveScreenSettings gets back from checkedId.
            // The group is also what makes the buttons exclude each other, since radio buttons do
            // so by themselves only under the same parent and each of these has its own box.
            m_screenButtons.addButton(radio, i);
            row->addWidget(label);
            row->addWidget(radio);
            row->addStretch(1);
            grid->addLayout(row, 0, 0, 1, 4);
        }
        const auto heading = [&](int row, int number) {
            const QStringList captions = {text(number) + QLatin1Char(','), text(number, true),
                                          QStringLiteral("->   dpi,"), QStringLiteral("d1p")};
            for (int column = 0; column < captions.size(); ++column) {
                auto *label = new QLabel(captions.at(column), box); // owned by the box
                label->setPalette(palette);
                grid->addWidget(label, row, column);
            }
        };
        // Makes the four fields of a row: millimetres, pixels, dpi and millimetres per pixel. Even
        // in an editable row only the first two take input, because the others are computed from
        // them. value() gives an empty text for a missing entry, so the user's rows can be made
        // from an empty list and filled by loading or reset.
        const auto fieldRow = [&](int row, const QStringList &texts, bool editable, const QString &prefix) {
            QList<QLineEdit *> fields;
            for (int column = 0; column < 4; ++column) {
                QLineEdit *field = screenField(box, editable && column < 2);
                field->setObjectName(prefix + QString::number(column));
                field->setText(texts.value(column));
                if (m_context && m_context->getStyle())
                    field->setStyle(m_context->getStyle());
                field->setPalette(palette);
                // A dpi of four digits and three decimals, and a digit more for the frame and
                // margins: the page is never squeezed below it.
                field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000,000")));
                grid->addWidget(field, row, column);
                fields.append(field);
            }
            return fields;
        };
        heading(1, 306);
        // The system's figures stand above the user's for comparison and do not change. A dpi of
        // 96 appears as 96,000 with 25.4 / 96 as 0,2646 beside it.
        fieldRow(2, {millimetreText(screen.widthMm), QString::number(screen.widthPx), commaText(screen.dpiX, 3),
                     commaText(25.4 / screen.dpiX, 4)},
                 false, QStringLiteral("systemWidth%1_").arg(i));
        const QList<QLineEdit *> width = fieldRow(3, {}, true, QStringLiteral("width%1_").arg(i));
        heading(4, 307);
        fieldRow(5, {millimetreText(screen.heightMm), QString::number(screen.heightPx), commaText(screen.dpiY, 3),
                     commaText(25.4 / screen.dpiY, 4)},
                 false, QStringLiteral("systemHeight%1_").arg(i));
        const QList<QLineEdit *> height = fieldRow(6, {}, true, QStringLiteral("height%1_").arg(i));
        // The parallel lists grow together, one entry per screen. Later loops run up to the size
        // of m_screenNames and index the others with it, so a new list has to be filled here as
        // well.
        m_screenNames.append(screen.name);
        m_widthEdits.append(qMakePair(width.at(0), width.at(1)));
        m_heightEdits.append(qMakePair(height.at(0), height.at(1)));
        m_dpiEdits.append(qMakePair(width.at(2), height.at(2)));
        m_mmPerPixelEdits.append(qMakePair(width.at(3), height.at(3)));
        // editingFinished comes with Return or when the field loses the focus, not from setText.
        // Filling the fields from code therefore starts no calculation.
        for (QLineEdit *field : {width.at(0), width.at(1), height.at(0), height.at(1)})
            connect(field, &QLineEdit::editingFinished, this, &SettingsDialog::calculateDesktopSizes);
        m_screensLayout->addWidget(box);
    }
    if (m_settings && m_settings->contains(QStringLiteral("SCREENS/0/WidthMM")))
        loadScreenSettings();
    else
        resetDesktopSizes();
}

void SettingsDialog::loadScreenSettings()
{
    QSettings &settings = *m_settings;
    settings.beginGroup(QStringLiteral("SCREENS"));
    // The stored groups are taken to be numbered from 0 without gaps, as saveScreenSettings writes
    // them. With two groups and three screens, the first two are loaded and the third gets the
    // system's values. Screens are matched by position; the stored name is not compared.
    const int stored = settings.childGroups().size();
    for (int i = 0; i < m_screenNames.size(); ++i) {
        const ScreenValues &screen = m_screens.at(i);
        if (i < stored) {
            settings.beginGroup(QString::number(i));
            m_widthEdits[i].first->setText(settings.value(QStringLiteral("WidthMM")).toString());
            m_heightEdits[i].first->setText(settings.value(QStringLiteral("HeightMM")).toString());
            m_widthEdits[i].second->setText(settings.value(QStringLiteral("WidthPx")).toString());
            m_heightEdits[i].second->setText(settings.value(QStringLiteral("HeightPx")).toString());
            const auto comma = [&settings](const char *key) {
                return settings.value(QLatin1String(key)).toString().replace(QLatin1Char('.'), QLatin1Char(','));
            };
            m_dpiEdits[i].first->setText(comma("DPIx"));
            m_dpiEdits[i].second->setText(comma("DPIy"));
            m_mmPerPixelEdits[i].first->setText(comma("d1px"));
            m_mmPerPixelEdits[i].second->setText(comma("d1py"));
            settings.endGroup();
        } else {
            m_widthEdits[i].first->setText(millimetreText(screen.widthMm));
            m_widthEdits[i].second->setText(QString::number(screen.widthPx));
            m_heightEdits[i].first->setText(millimetreText(screen.heightMm));
            m_heightEdits[i].second->setText(QString::number(screen.heightPx));
            m_dpiEdits[i].first->setText(commaText(screen.dpiX, 3));
            m_dpiEdits[i].second->setText(commaText(screen.dpiY, 3));
            m_mmPerPixelEdits[i].first->setText(commaText(25.4 / screen.dpiX, 4));
            m_mmPerPixelEdits[i].second->setText(commaText(25.4 / screen.dpiY, 4));
        }
    }
    settings.endGroup();
    // A stored size of zero or no number (an older version stored them) gives way to the
    // system's value, and the resolution is computed again from it.
    bool replaced = false;
    for (int i = 0; i < m_screenNames.size(); ++i) {
        const ScreenValues &screen = m_screens.at(i);
        const QList<QPair<QLineEdit *, QString>> fields{
            {m_widthEdits[i].first, millimetreText(screen.widthMm)},
            {m_widthEdits[i].second, QString::number(screen.widthPx)},
            {m_heightEdits[i].first, millimetreText(screen.heightMm)},
            {m_heightEdits[i].second, QString::number(screen.heightPx)}};
        for (const auto &field : fields) {
            if (typedNumber(field.first->text()) <= 0.0) {
                field.first->setText(field.second);
                replaced = true;
            }
            // The text left after the check becomes the one to go back to. It has to be noted
            // here, because calculateDesktopSizes may run right below and reads it for a field it
            // does not accept.
            field.first->setProperty(lastValidProperty, field.first->text());
        }
    }
    if (replaced)
        calculateDesktopSizes();
}

void SettingsDialog::resetDesktopSizes()
{
    // Puts the system's figures into the user's fields and makes them the texts to go back to. It
    // runs for the reset button and, when no screens are stored, at the end of buildScreensTab.
    // The file keeps its values until Save.
    for (int i = 0; i < m_screenNames.size(); ++i) {
        const ScreenValues &screen = m_screens.at(i);
        m_widthEdits[i].first->setText(millimetreText(screen.widthMm));
        m_widthEdits[i].second->setText(QString::number(screen.widthPx));
        m_heightEdits[i].first->setText(millimetreText(screen.heightMm));
        m_heightEdits[i].second->setText(QString::number(screen.heightPx));
        m_dpiEdits[i].first->setText(commaText(screen.dpiX, 3));
        m_dpiEdits[i].second->setText(commaText(screen.dpiY, 3));
        m_mmPerPixelEdits[i].first->setText(commaText(25.4 / screen.dpiX, 4));
        m_mmPerPixelEdits[i].second->setText(commaText(25.4 / screen.dpiY, 4));
        for (QLineEdit *field : {m_widthEdits[i].first, m_widthEdits[i].second, m_heightEdits[i].first,
                                 m_heightEdits[i].second})
            field->setProperty(lastValidProperty, field->text());
    }
    if (m_screenNames.size() >= 2 && m_screenButtons.button(0))
        m_screenButtons.button(0)->setChecked(true);
}

void SettingsDialog::calculateDesktopSizes()
{
    // A size of zero, below zero or no number at all would give an endless or undefined
    // resolution: such a field goes back to its last accepted value.
    const auto accepted = [](QLineEdit *field) {
        double value = typedNumber(field->text());
        if (value <= 0.0) {
            field->setText(field->property(lastValidProperty).toString());
            // The restored text is read again, so the calculation goes on with the earlier value.
            // If that is no positive number either, the conditions below leave the results of this
            // direction as they are.
            value = typedNumber(field->text());
        } else {
            field->setProperty(lastValidProperty, field->text());
        }
        return value;
    };
    // The slot does not ask which field sent the signal and goes through the screens one by one.
    // Fields that have not changed give the same results again.
    for (int i = 0; i < m_screenNames.size(); ++i) {
        const double widthMm = accepted(m_widthEdits[i].first);
        const double widthPx = accepted(m_widthEdits[i].second);
        const double heightMm = accepted(m_heightEdits[i].first);
        const double heightPx = accepted(m_heightEdits[i].second);
        if (widthMm > 0.0 && widthPx > 0.0) {
            // The dpi comes from the exact quotient, not from the rounded text: 527 / 1920 is
            // shown as 0,274 and the dpi as 92,539, whereas 25.4 / 0.274 would give 92,701.
            const double mmPerPixel = widthMm / widthPx;
            m_mmPerPixelEdits[i].first->setText(commaText(mmPerPixel, 3));
            m_dpiEdits[i].first->setText(commaText(25.4 / mmPerPixel, 3));
        }
        if (heightMm > 0.0 && heightPx > 0.0) {
            const double mmPerPixel = heightMm / heightPx;
            m_mmPerPixelEdits[i].second->setText(commaText(mmPerPixel, 3));
            m_dpiEdits[i].second->setText(commaText(25.4 / mmPerPixel, 3));
        }
    }
}

void SettingsDialog::saveScreenSettings()
{
    QSettings &settings = *m_settings;
    settings.beginGroup(QStringLiteral("SCREENS"));
    // loadScreenSettings counts the groups, so one left over from a screen that is no longer
    // connected would be taken for a stored one. usedScreen is a key and not a group, so this loop
    // does not touch it.
    for (const QString &group : settings.childGroups())
        settings.remove(group);
    const int mainScreen = m_screenNames.size() >= 2 ? m_screenButtons.checkedId() : 0;
    settings.setValue(QStringLiteral("usedScreen"), mainScreen);
    // The basis for what the context is told about the main screen. It is a copy of the context's
    // hardware info if that has a length, else filled by the running controller, else from a fresh
    // look at the screens. Four doubles in it are replaced below; the rest stays as it was filled.
    ZWQbcrbhwinfo record;
    if (m_context && m_context->getHardwareInfo().lenc() != 0)
        std::memcpy(record.getPackage(), m_context->getHardwareInfo().getPackage(), size_t(record.recordSize()));
    else if (const AppController *controller = AppController::getInstance())
        controller->fillHardwareInfo(record.getPackage());
    else
        AppController::fillHardwareInfo(record.getPackage(), ScreenInventory::current(nullptr),
                                        m_context ? m_context->getLogger() : nullptr);
    // The file gets a point whichever mark the field shows. loadScreenSettings puts the comma back
    // for dpi and millimetres per pixel.
    const auto point = [](const QLineEdit *field) { return field->text().replace(QLatin1Char(','), QLatin1Char('.')); };
    for (int n = 0; n < m_screenNames.size(); ++n) {
        settings.beginGroup(QString::number(n));
        settings.setValue(QStringLiteral("Name"), m_screenNames.at(n));
        settings.setValue(QStringLiteral("WidthMM"), point(m_widthEdits[n].first));
        settings.setValue(QStringLiteral("HeightMM"), point(m_heightEdits[n].first));
        settings.setValue(QStringLiteral("WidthPx"), point(m_widthEdits[n].second));
        settings.setValue(QStringLiteral("HeightPx"), point(m_heightEdits[n].second));
        settings.setValue(QStringLiteral("DPIx"), point(m_dpiEdits[n].first));
        settings.setValue(QStringLiteral("DPIy"), point(m_dpiEdits[n].second));
        settings.setValue(QStringLiteral("d1px"), point(m_mmPerPixelEdits[n].first));
        settings.setValue(QStringLiteral("d1py"), point(m_mmPerPixelEdits[n].second));
        settings.endGroup();
        // The values of each screen go into the file, but only those of the main screen go on into
        // the hardware record.
        if (n != mainScreen || !m_context)
            continue;
        const double values[4] = {typedNumber(m_dpiEdits[n].first->text()), typedNumber(m_dpiEdits[n].second->text()),
                                  typedNumber(m_mmPerPixelEdits[n].first->text()),
                                  typedNumber(m_mmPerPixelEdits[n].second->text())};
        // The four values are taken over together or not at all. typedNumber gives 0 for an empty
        // or unreadable field, and then the context keeps the record it has.
        if (values[0] <= 0.0 || values[1] <= 0.0 || values[2] <= 0.0 || values[3] <= 0.0)
            continue;
        record.setValue<double>(DpiXOffset, values[0]);
        record.setValue<double>(DpiYOffset, values[1]);
        record.setValue<double>(MmPerPixelXOffset, values[2]);
        record.setValue<double>(MmPerPixelYOffset, values[3]);
        m_context->setModel(GlobalContext::HardwareInfo, &record, false);
    }
    settings.endGroup();
}

// --- notices and events --------------------------------------------------------------------

void SettingsDialog::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                        const QString &name)
{
    // Only a new colour design is acted on. Texts, fonts and the fixed size stay as the
    // constructor set them.
    Q_UNUSED(change)
    Q_UNUSED(name)
    if (type == GlobalContext::Colors)
        applyPalettes();
}

void SettingsDialog::processIconUpdate(const QString &name)
{
    // The names are the ones given to makeButton, and several buttons can share one, as with
    // dsloeschen. A name that is not in the chain leaves the list empty, so nothing is loaded
    // again. A button with a new icon needs an entry here.
    QList<StyledButton *> buttons;
    if (name == QLatin1String("dsloeschen"))
        buttons = {m_clearAll, m_clearIcons, m_clearFiles, m_profileDelete};
    else if (name == QLatin1String("dseinfuegen"))
        buttons = {m_profileAdd};
    else if (name == QLatin1String("dsbearbeiten"))
        buttons = {m_profileEdit};
    else if (name == QLatin1String("refresh_col"))
        buttons = {m_resetButton};
    else if (name == QLatin1String("ok"))
        buttons = {m_save};
    else if (name == QLatin1String("abbruch"))
        buttons = {m_cancel};
    for (StyledButton *button : buttons)
        button->loadIconImage();
}

void SettingsDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        applyFormTexts();
}

void SettingsDialog::keyPressEvent(QKeyEvent *event)
{
    if (m_context) {
        // The buttons' shortcuts are key functions of the key design.
        for (StyledButton *button : {m_save, m_cancel, m_profileAdd, m_profileEdit, m_profileDelete}) {
            // A button answers to its key only while it could be clicked as well. The profile
            // buttons are not visible while another tab is in front, so their keys do nothing
            // there. A code of 0 or less counts as no shortcut, and the first match in the list
            // wins.
            const int code = button->shortcutKey();
            if (code > 0 && button->isEnabled() && button->isVisible() && m_context->isKeyFunction(code, event)) {
                // click() emits pressed as a mouse press would, and the slots hang on that signal.
                // The return keeps the key from QDialog, which would otherwise also act on Escape
                // or Return.
                button->click();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}
