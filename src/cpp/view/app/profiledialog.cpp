/*
 * Builds the form for one login profile in code, fills it from a ProfileData and writes the fields
 * back when Save is pressed. The constructor creates the widgets, sets built-in texts, lays the
 * context's texts over them, loads the profile and connects the signals. Later, notices from the
 * context lead into applyDesign, and typing in the name or server field leads into manageUi, which
 * decides whether Save can be used. Mouse and key function both end in savePressed or
 * cancelPressed. The profile is used without a null check and must outlive the dialog; the context
 * is tested before it is called.
 */
#include "view/app/profiledialog.h"

#include "controller/profiledata.h"
#include "engine/dynamiczwstyle.h"
#include "model/zwfontmetrics.h"
#include "view/elements/styledbutton.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Makes a number field without arrow buttons for 0 to maximum. QSpinBox clamps a value set from
// code, so with the limit of the timeout field a stored 2000000 would show as 1000000.
QSpinBox *plainSpinBox(const QString &name, int maximum, QWidget *parent)
{
    auto *box = new QSpinBox(parent); // owned by the group box
    box->setObjectName(name);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setRange(0, maximum);
    return box;
}

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent); // owned by the group box
    edit->setObjectName(name);
    return edit;
}

} // namespace

ProfileDialog::ProfileDialog(ProfileData *profile, GlobalContext *context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_profile(profile)
{
    setObjectName(QStringLiteral("ProfileDialog"));
    setWindowModality(Qt::WindowModal);
    resize(224, 276);
    auto *outer = new QVBoxLayout(this); // owned by the dialog
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setContentsMargins(5, 5, 5, 5);
    m_groupBox = new QGroupBox(this); // owned by the dialog
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(m_groupBox);
    auto *inner = new QVBoxLayout(m_groupBox); // owned by the group box
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    inner->setSpacing(3);
    inner->setContentsMargins(5, 5, 5, 5);

    m_name = lineEdit(QStringLiteral("lineEditProfilname"), m_groupBox);
    m_server = lineEdit(QStringLiteral("lineEditServer"), m_groupBox);
    m_userName = lineEdit(QStringLiteral("lineEditUsername"), m_groupBox);
    m_userName->setInputMask(QString());
    m_domain = lineEdit(QStringLiteral("lineEditDomain"), m_groupBox);
    // 65535 is the largest quint16, so savePressed can narrow the value to the profile's port type
    // without losing anything.
    m_port = plainSpinBox(QStringLiteral("spinBoxPort"), 65535, m_groupBox);
    m_port->setAccelerated(false);
    m_port->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    m_timeout = plainSpinBox(QStringLiteral("spinBoxTimeout"), 1000000, m_groupBox);
    for (QWidget *widget : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_server),
                            static_cast<QWidget *>(m_userName), static_cast<QWidget *>(m_domain),
                            static_cast<QWidget *>(m_port), static_cast<QWidget *>(m_timeout)})
        inner->addWidget(widget);

    auto *saveRow = new QHBoxLayout; // owned by the group box's layout
    saveRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    saveRow->setSpacing(1);
    m_savePass = new QCheckBox(m_groupBox); // owned by the group box
    m_savePass->setObjectName(QStringLiteral("savePass"));
    m_savePass->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A box, not a bar across the row: as high and as wide as a line of text.
    const int box = m_context && m_context->fontMetrics(-1, -1) ? m_context->fontMetrics(-1, -1)->rowHeight()
                                                                 : fontMetrics().height();
    m_savePass->setFixedSize(box, box);
    m_savePassLabel = new QLabel(m_groupBox); // owned by the group box
    m_savePassLabel->setObjectName(QStringLiteral("label_savePwd"));
    saveRow->addWidget(m_savePass);
    saveRow->addWidget(m_savePassLabel);
    inner->addLayout(saveRow);

    auto *autoRow = new QHBoxLayout; // owned by the group box's layout
    autoRow->setObjectName(QStringLiteral("hLayout_autologin"));
    autoRow->setSpacing(1);
    m_autoLogin = new QCheckBox(m_groupBox); // owned by the group box
    m_autoLogin->setObjectName(QStringLiteral("autoLogin"));
    m_autoLoginLabel = new QLabel(m_groupBox); // owned by the group box
    m_autoLoginLabel->setObjectName(QStringLiteral("label_autoLogin"));
    autoRow->addWidget(m_autoLogin);
    autoRow->addWidget(m_autoLoginLabel);
    inner->addLayout(autoRow);

    auto *buttonRow = new QHBoxLayout; // owned by the group box's layout
    buttonRow->setObjectName(QStringLiteral("horizontalLayout"));
    // The icon names ok and abbruch are the ones processIconUpdate compares with; a change in one
    // place needs the same change in the other.
    m_save = new StyledButton(QString(), QString(), QStringLiteral("ok"), 0, 0, m_context, 0,
                              m_groupBox); // owned by the group box
    m_save->setObjectName(QStringLiteral("pushButtonSave"));
    m_cancel = new StyledButton(QString(), QString(), QStringLiteral("abbruch"), 0, 0, m_context, 0,
                                m_groupBox); // owned by the group box
    m_cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttonRow->addWidget(m_save);
    buttonRow->addWidget(m_cancel);
    // keyPressEvent tests the same two codes through the context, so the button's shortcut and the
    // action the key starts agree.
    m_save->setShortcutKey(SaveKeyCode);
    m_cancel->setShortcutKey(CancelKeyCode);
    inner->addLayout(buttonRow);
    inner->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding)); // owned by the layout
    setTabOrder(m_name, m_server);
    setTabOrder(m_server, m_userName);
    setTabOrder(m_userName, m_domain);
    setTabOrder(m_domain, m_port);
    setTabOrder(m_port, m_timeout);
    // The built-in texts have to come first, because the context's placeholders set next replace
    // them. In the other order the user would see the built-in ones.
    applyFormTexts();

    m_name->setPlaceholderText(text(43));
    m_name->setToolTip(text(43, true));
    m_userName->setPlaceholderText(text(15) + QStringLiteral(" ( ") + text(11) + QStringLiteral(" )"));
    m_userName->setToolTip(text(15, true));
    m_domain->setPlaceholderText(text(16) + QStringLiteral(" ( ") + text(11) + QStringLiteral(" )"));
    m_domain->setToolTip(text(16, true));
    m_server->setPlaceholderText(text(28));
    m_server->setToolTip(text(28, true));

    if (m_context && m_context->getStyle()) {
        // A widget's style does not pass on to its children in Qt, so the check boxes get it one
        // by one. setStyle takes no ownership: the style has to outlive the dialog.
        setStyle(m_context->getStyle());
        m_savePass->setStyle(m_context->getStyle());
        m_autoLogin->setStyle(m_context->getStyle());
    }
    fillLineEdits();
    m_port->setValue(int(m_profile->port()));
    m_timeout->setValue(m_profile->timeout());
    m_savePass->setChecked(m_profile->savePass());
    m_autoLogin->hide();
    m_autoLoginLabel->hide();
    applyDesign();

    // Both buttons act on the press, so moving the mouse away before letting go does not call the
    // action back.
    connect(m_cancel, &QAbstractButton::pressed, this, &ProfileDialog::cancelPressed);
    connect(m_save, &QAbstractButton::pressed, this, &ProfileDialog::savePressed);
    connect(m_name, &QLineEdit::textEdited, this, &ProfileDialog::manageUi);
    connect(m_server, &QLineEdit::textEdited, this, &ProfileDialog::manageUi);
    manageUi();
    if (m_context) {
        // processModelUpdate is overloaded, so the form with three arguments has to be picked by
        // its signature for the signal.
        connect(m_context, &GlobalContext::notifyModelReceived, this,
                qOverload<GlobalContext::ContextModelType, GlobalContext::ContextChangeType, const QString &>(
                    &ProfileDialog::processModelUpdate));
        connect(m_context, &GlobalContext::notifyIconReceived, this, &ProfileDialog::processIconUpdate);
    }
}

ProfileDialog::~ProfileDialog() = default;

// Fetches a text of the context by number: the short form, or the long one for tool tips, trimmed
// at both ends. Without a context the result is a null string.
QString ProfileDialog::text(int number, bool longText) const
{
    if (!m_context)
        return QString();
    return longText ? m_context->trl(number).trimmed() : m_context->tr(number);
}

// Sets texts fixed in the code, which need no context. The constructor runs it, and so does
// changeEvent on a language change.
void ProfileDialog::applyFormTexts()
{
    // SettingsDialog puts a title of its own over this one after construction, such as "Profil
    // erstellen".
    setWindowTitle(QStringLiteral("Dialog"));
    m_groupBox->setTitle(QStringLiteral("Profildaten"));
    m_name->setPlaceholderText(QStringLiteral("Profilname"));
    m_server->setPlaceholderText(QStringLiteral("Servername / IP-Adresse"));
    m_userName->setPlaceholderText(QStringLiteral("Username"));
    m_domain->setPlaceholderText(QStringLiteral("Domäne (optional)"));
    m_port->setPrefix(QStringLiteral("Port "));
    m_port->setSuffix(QString());
    m_port->setSpecialValueText(QString());
    m_timeout->setPrefix(QStringLiteral("Timeout "));
    m_timeout->setSuffix(QStringLiteral(" ms"));
    m_savePassLabel->setText(QStringLiteral("Passwort Speichern"));
    m_autoLoginLabel->setText(QStringLiteral("Auto. Login"));
    setCaption(m_save, QStringLiteral("Speichern"));
    setCaption(m_cancel, QStringLiteral("Abbrechen"));
}

// Stores the caption twice, as StyledButton's caption and as the text of its QAbstractButton base.
// The qualified call reaches the base function even if StyledButton declares a setText of its own.
void ProfileDialog::setCaption(StyledButton *button, const QString &caption)
{
    button->setCaption(caption);
    button->QAbstractButton::setText(caption);
}

void ProfileDialog::fillLineEdits()
{
    m_name->setText(m_profile->name());
    m_userName->setText(m_profile->userName());
    m_server->setText(m_profile->hostName());
    m_domain->setText(m_profile->domain());
}

// Palette and font are copies, so the changes reach the listed fields and not the dialog itself.
// The constructor calls this once the widgets exist, processModelUpdate on each notice. Of the
// inputs, the four text fields are refilled from the profile here; port, timeout and the check box
// keep what they show.
void ProfileDialog::applyDesign()
{
    QPalette palette = this->palette();
    QFont font = this->font();
    if (m_context) {
        // Without a colour design the table is empty: the system's palette stays.
        if (m_context->hasModel(GlobalContext::Colors))
            m_context->getColorModel().setPalette(5, palette);
        font = m_context->font(-1, -1);
    }
    for (QWidget *widget : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_server),
                            static_cast<QWidget *>(m_userName), static_cast<QWidget *>(m_domain),
                            static_cast<QWidget *>(m_port), static_cast<QWidget *>(m_timeout),
                            static_cast<QWidget *>(m_savePassLabel), static_cast<QWidget *>(m_autoLogin)}) {
        widget->setPalette(palette);
        widget->setFont(font);
    }
    fillLineEdits();
    // The refill emits no textEdited: Save must not stay enabled for fields now empty.
    manageUi();
    setCaption(m_save, text(58));
    m_save->setToolTipText(text(58, true));
    setCaption(m_cancel, text(40));
    m_cancel->setToolTipText(text(40, true));
    m_save->updateDesign();
    m_cancel->updateDesign();
}

// A profile needs a name and a server; user name and domain may stay empty. The texts are not
// trimmed, so a single blank counts as filled. Button state and enabled flag are set together, and
// savePressed relies on the flag.
void ProfileDialog::manageUi()
{
    const bool complete = !m_name->text().isEmpty() && !m_server->text().isEmpty();
    m_save->setButtonState(complete ? 0 : 3);
    m_save->setEnabled(complete);
}

void ProfileDialog::savePressed()
{
    // keyPressEvent calls this slot directly, past the button, so a disabled Save has to be
    // refused here. Otherwise the key could store a profile without name or server.
    if (!m_save->isEnabled())
        return;
    m_profile->setName(m_name->text());
    m_profile->setHostName(m_server->text());
    m_profile->setUserName(m_userName->text());
    m_profile->setDomain(m_domain->text());
    m_profile->setPort(quint16(m_port->value()));
    if (m_timeout->value() >= 0)
        m_profile->setTimeout(m_timeout->value());
    // The auto-login box is hidden and never filled from the profile: the profile keeps its
    // own flag rather than losing it at every save.
    m_profile->setSavePass(m_savePass->isChecked());
    accept();
}

void ProfileDialog::cancelPressed()
{
    reject();
}

// What has changed makes no difference here: colours, font and captions are all applied again.
void ProfileDialog::processModelUpdate(GlobalContext::ContextModelType modelType,
                                       GlobalContext::ContextChangeType changeType, const QString &dataName)
{
    Q_UNUSED(modelType)
    Q_UNUSED(changeType)
    Q_UNUSED(dataName)
    applyDesign();
}

// For callers without a data name; it ends in the slot with three arguments and passes a null
// name.
void ProfileDialog::processModelUpdate(GlobalContext::ContextModelType modelType,
                                       GlobalContext::ContextChangeType changeType)
{
    processModelUpdate(modelType, changeType, QString());
}

void ProfileDialog::processIconUpdate(const QString &iconName)
{
    if (iconName == QLatin1String("abbruch"))
        m_cancel->loadIconImage();
    else if (iconName == QLatin1String("ok"))
        m_save->loadIconImage();
}

void ProfileDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        applyFormTexts();
}

// Key functions go before QDialog's own handling, which takes Escape as reject and Return as a
// press of the default button. Without a context no key function is recognised and QDialog decides
// alone.
void ProfileDialog::keyPressEvent(QKeyEvent *event)
{
    if (m_context && m_context->isKeyFunction(SaveKeyCode, event)) {
        savePressed();
        return;
    }
    if (m_context && m_context->isKeyFunction(CancelKeyCode, event)) {
        cancelPressed();
        return;
    }
    QDialog::keyPressEvent(event);
}
