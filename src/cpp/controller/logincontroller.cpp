/*
 * Drives a login page through records: it builds the form, keeps its own copy of the field texts,
 * and turns the page's events into calls of the login service. A login runs from processEvents
 * through startLogin or changePassword to the service's login(), and its outcome comes back by
 * signal to resultLogin or receiveError. The decisions in between read the copies in m_fieldTexts
 * and not the page, so a text that changes has to reach them through storeField or fillField.
 * buildLoginForm comes before the steps that show something, because it creates the elements they
 * address. Stored profiles and discovered servers share the map m_profiles and are told apart by
 * their number.
 */
#include "controller/logincontroller.h"

#include "controller/loginserviceinterface.h"
#include "controller/startarguments.h"
#include "model/iconcontainer.h"
#include "records/buttonstaterecord.h"
#include "records/eventrecord.h"
#include "records/fieldtextrecord.h"
#include "records/listrecord.h"
#include "records/zwqglayout.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/storedpassword.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gbild.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/lists/loginlistview.h"
#include "view/lists/zwqbcflistfktitem.h"
#include "view/windows/interactivedialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>

#include <cstring>

namespace {

// placeListBelowField looks this layout up by the literal 12, so the two must change together.
constexpr int FieldLayout = 12;
// States of a button.
constexpr quint8 Usable = 0;
constexpr quint8 NotUsable = 3;
constexpr quint8 Hidden = 4;
// Sent by sendButtonFocus in a record of its own, so it does not replace the state remembered for
// the button.
constexpr quint8 TakeFocus = 10;

// Field captions (short text, tooltip long text) of fields 1 to 8.
constexpr int FieldCaption[8] = {43, 28, 316, 16, 15, 44, 329, 330};

// Copies the bytes because a value inside the event's byte block need not be aligned for T. T must
// be trivially copyable, and offset + sizeof(T) must stay inside event.bytes; nothing here checks
// that.
template <typename T>
T readValue(const bcallTyp &event, int offset)
{
    T value{};
    std::memcpy(&value, event.bytes + offset, sizeof value);
    return value;
}

// Byte 44 stays unset just for number 1 with parent 0, the root of the form: layoutRecord(1, 3, 1,
// 1, 0) leaves it at its initial value, layoutRecord(10, 2, 1, 1, 0) sets it although its parent
// is 0 too.
std::unique_ptr<ZWQglayout> layoutRecord(qint32 layevnr, quint8 typ, quint8 grox, quint8 groy,
                                         qint32 parent)
{
    auto layout = std::make_unique<ZWQglayout>();
    layout->setValue<quint8>(8, 2);
    layout->setValue<quint8>(10, 1);
    layout->setValue<quint8>(9, typ);
    layout->setValue<quint8>(12, grox);
    layout->setValue<quint8>(13, groy);
    layout->setValue<qint32>(32, layevnr);
    if (parent != 0 || layevnr != 1)
        layout->setValue<quint8>(44, 1);
    layout->setValue<qint32>(56, parent);
    return layout;
}

// Names the place a password belongs to, as one comparable text: user "user1", host "SRV01" and
// port 8800 give "user1@srv01:8800". The host is lowered so that its case does not matter; the
// user name keeps its case, so "User1" is a different target.
QString target(const QString &user, const Host &host)
{
    return user + QLatin1Char('@') + host.name().toLower() + QLatin1Char(':')
        + QString::number(host.getPort());
}

} // namespace

// Both pointers may be null: the methods check them before use and then do less. The constructor
// sends nothing to a page; that starts with buildLoginForm.
LoginController::LoginController(GlobalContext *context, LoginServiceInterface *service,
                                 QObject *parent)
    : QObject(parent), m_context(context), m_service(service)
{
    setObjectName(QStringLiteral("LoginController"));
    // The form and the loading of the settings both depend on these switches, so they are read
    // before either can run.
    readLoginSwitches();
    // Element numbers start at 1 and array indices at 0: field 6 lives in m_fieldTexts[5]. The
    // helpers below do this subtraction.
    for (int i = 0; i < 8; ++i) {
        m_fieldTexts[size_t(i)] = std::make_unique<ZWQbcgfeldtx>();
        m_fieldTexts[size_t(i)]->setValue<qint32>(FieldTextRecord::Layout, FieldLayout);
        m_fieldTexts[size_t(i)]->setValue<qint32>(FieldTextRecord::Element, i + 1);
    }
    for (int i = 0; i < 4; ++i) {
        m_buttonStates[size_t(i)] = std::make_unique<ZWQbcgknopfsta>();
        m_buttonStates[size_t(i)]->setValue<qint32>(ButtonStateRecord::Button, i + 1);
        m_buttonStates[size_t(i)]->setValue<quint8>(ButtonStateRecord::Kind,
                                                    ButtonStateRecord::FormButton);
    }
    // A krs.png beside the executable takes the place of the built-in icon.
    const QString logoFile = QCoreApplication::applicationDirPath() + QStringLiteral("/krs.png");
    if (QFileInfo::exists(logoFile))
        m_logo.load(logoFile);
    else
        m_logo = IconContainer::builtInIcon(QStringLiteral("n5")).pixmap(256, 256, QIcon::Normal, QIcon::Off).toImage();
    // loginSignals() returns a plain QObject, so the connection is made by name. A signal or slot
    // that is renamed, or whose parameter type is spelled differently, fails at run time with a
    // warning and not at compile time.
    if (m_service)
        connect(m_service->loginSignals(), SIGNAL(loginResult(InteractionModel)), this,
                SLOT(resultLogin(InteractionModel)));
}

LoginController::~LoginController()
{
    // Takes back each text that forgetPassword registered and loadFromSettings has not yet
    // released.
    for (const QString &secret : qAsConst(m_secrets))
        Logger::removeSecret(secret);
    // The dialogs are children of the page; they go with it when it goes first.
    delete m_profileListDialog.data();
    // Both pointers are QPointers, null once the page has taken its dialogs along, and deleting
    // null does nothing.
    delete m_serverListDialog.data();
}

// Null while the list is closed, since closeList clears the pointer before the dialog itself is
// gone.
InteractiveDialog *LoginController::profileListDialog() const
{
    return m_profileListDialog;
}

InteractiveDialog *LoginController::serverListDialog() const
{
    return m_serverListDialog;
}

// Turns the start arguments into the three switches and into m_commandLineProfile, whose filled
// values later take precedence over those of a stored profile, field by field.
void LoginController::readLoginSwitches()
{
    if (!m_context)
        return;
    m_noServerChoice = m_context->hasArgument(QStringLiteral("nb"));
    m_noProfileChoice = m_context->hasArgument(QStringLiteral("np"));
    m_noDomain = m_context->hasArgument(QStringLiteral("nd"));
    if (m_context->hasArgument(QStringLiteral("r"), true)) {
        // "srv01:8900" gives host "srv01" and port 8900. An argument "v" wins over the port
        // written here. Without either the port stays 0, which loadFromSettings treats as not
        // given.
        const QStringList parts = m_context->getArgument(QStringLiteral("r")).toString().split(QLatin1Char(':'));
        m_commandLineProfile.setHostName(parts.value(0));
        quint16 port = 0;
        if (m_context->hasArgument(QStringLiteral("v"), true))
            port = quint16(m_context->getArgument(QStringLiteral("v")).toString().trimmed().toInt());
        else if (parts.size() > 1)
            port = parts.at(1).trimmed().toUShort();
        m_commandLineProfile.setPort(port);
    }
    if (m_context->hasArgument(QStringLiteral("b"), true)) {
        // Split as user/domain/flag. value() yields an empty text for a part that is absent, so
        // "user1" alone leaves the domain empty, and with fewer than three parts the two saving
        // flags stay as they are.
        const QStringList parts = m_context->getArgument(QStringLiteral("b")).toString().trimmed().split(QLatin1Char('/'));
        m_commandLineProfile.setUserName(parts.value(0));
        m_commandLineProfile.setDomain(parts.value(1));
        // The switch parser splits at dashes, so "user/domain/-" arrives as "user/domain/":
        // an empty third part is the "-" that switches saving off.
        if (parts.size() > 2) {
            const QString flag = parts.at(2).trimmed();
            // "*" turns saving on, "-" or an empty part turns it off; other text in the third
            // place changes nothing.
            if (flag == QLatin1String("*")) {
                m_commandLineProfile.setSavePassEnabled(true);
                m_commandLineProfile.setSavePass(true);
            } else if (flag.isEmpty() || flag == QLatin1String("-")) {
                m_commandLineProfile.setSavePassEnabled(false);
                m_commandLineProfile.setSavePass(false);
                // Switching saving off also removes what an earlier start saved: the password and
                // the server it was recorded for. sync() writes this out at once.
                QSettings *settings = m_context->getSettings();
                settings->setValue(QStringLiteral("USER/LastLoginDate"), QByteArray());
                settings->remove(savedHostKey(CommandLineProfile));
                settings->sync();
            }
        }
    }
    m_commandLineProfile.setAutoLoginActive(m_context->hasArgument(QStringLiteral("l")));
    m_commandLineProfile.setNumber(CommandLineProfile);
    // Comes after the flag above has been read: with saving switched off no password is loaded.
    // Whatever its key is called, the value is handed on as the stored password.
    QSettings *settings = m_context->getSettings();
    if (m_commandLineProfile.savePassEnabled()
        && settings->contains(QStringLiteral("USER/LastLoginDate")))
        m_commandLineProfile.setStoredPassword(
            settings->value(QStringLiteral("USER/LastLoginDate")).toByteArray());
    m_commandLineProfile.setName(m_commandLineProfile.hostName());
}

// Key of the target() text that is saved along with a password. Profile 3 uses
// "PROFILES/3/LastLoginHost"; the command line's profile has no group of its own and uses a fixed
// key under USER. fillPassword and storePassword must agree on it.
QString LoginController::savedHostKey(int number) const
{
    if (number == CommandLineProfile)
        return QStringLiteral("USER/LastLoginHost");
    return QStringLiteral("PROFILES/%1/LastLoginHost").arg(number);
}

// The former page is disconnected first, otherwise its events would go on changing the field
// copies beside those of the new page. Null detaches the controller from its page.
void LoginController::setLoginWidget(FrameWidget *page)
{
    if (m_loginPage)
        disconnect(m_loginPage, nullptr, this, nullptr);
    m_loginPage = page;
    if (page)
        connect(page, &FrameWidget::sendEvent, this, &LoginController::processEvents);
}

// Without a page this does nothing, so the records can be filled before one is set. A refused
// record is logged when the page gives a reason; callers are not told and carry on.
void LoginController::sendToPage(ZWQobject &record)
{
    if (!m_loginPage)
        return;
    QString error;
    if (!m_loginPage->processIncomingData(&record, error) && !error.isEmpty() && m_context)
        m_context->getLogger()->log(QStringLiteral("LoginController: ") + error,
                                    krsGlobals::Warning);
}

// Sends the form from the outside in, since a record names its parent by number: the fields'
// layout 12 lies in 11, and 11, 20 and 21 lie in 1. The texts and button states follow at the end,
// when the elements exist.
void LoginController::buildLoginForm()
{
    auto root = layoutRecord(1, 3, 1, 1, 0);
    root->setValue<quint8>(11, 0x20);
    root->setValue<quint8>(16, 2);
    sendToPage(*root);

    auto logoLayout = layoutRecord(10, 2, 1, 1, 0);
    sendToPage(*logoLayout);

    GBild image(m_context, 0);
    image.setValue<quint8>(8, 1);
    image.setValue<quint8>(11, 0);
    image.setValue<quint8>(36, 1);
    image.setValue<quint8>(37, 2);
    image.setValue<qint32>(48, 10);
    image.setValue<double>(80, 20.0);
    image.setImage(m_logo);
    sendToPage(image);

    auto outer = layoutRecord(11, 1, 1, 2, 1);
    outer->setValue<quint8>(11, 0x20);
    outer->setValue<quint8>(16, 2);
    sendToPage(*outer);

    auto fields = layoutRecord(FieldLayout, 3, 2, 2, 11);
    fields->setValue<quint8>(11, 0x20);
    fields->setValue<quint8>(16, 2);
    fields->setValue<quint8>(18, 15);
    fields->setValue<quint8>(19, 20);
    fields->setValue<quint8>(27, 2);
    sendToPage(*fields);

    // The number n is what processEvents gets back as the element of a field event, and it selects
    // the field's copy in m_fieldTexts.
    for (int n = 1; n <= 8; ++n) {
        // On the heap so that fields 7 and 8 can outlive their pass; the other records are dropped
        // once they have been sent.
        auto field = std::make_unique<GFeld>(m_context, 0);
        field->setValue<qint32>(216, n);
        field->setValue<qint32>(224, FieldLayout);
        field->setValue<char>(204, 'X');
        field->setValue<quint8>(22, 20);
        if (m_context) {
            field->setCaption(m_context->tr(FieldCaption[n - 1]));
            field->setToolTip(m_context->trl(FieldCaption[n - 1]));
        }
        // Byte 23 takes a field out of the form: changePassword clears it to bring in fields 7 and
        // 8, and cancelPasswordChange sets it again. The 0x20 in byte 10 gives a field its
        // selection button.
        switch (n) {
        case 1:
            field->setValue<quint8>(10, 0x20);
            field->setValue<quint8>(12, 2);
            if (m_noProfileChoice)
                field->setValue<quint8>(23, 1);
            break;
        case 2:
            // With the server choice barred the field gets no selection button. With the profile
            // choice barred as well it is taken out altogether, because buildHost then uses the
            // command line's host and does not read it.
            if (m_noServerChoice) {
                if (m_noProfileChoice)
                    field->setValue<quint8>(23, 1);
                else
                    field->setValue<quint8>(12, 2);
            } else {
                field->setValue<quint8>(10, 0x20);
            }
            break;
        case 3:
            if (m_noServerChoice) {
                if (m_noProfileChoice)
                    field->setValue<quint8>(23, 1);
                else
                    field->setValue<quint8>(12, 1);
            }
            break;
        case 4:
            // The field is just not shown: a domain from the command line or a profile is still
            // stored in its copy and sent with the login.
            if (m_noDomain)
                field->setValue<quint8>(23, 1);
            break;
        case 6:
            field->setValue<quint8>(9, 4);
            field->setValue<quint8>(12, 4);
            break;
        case 7:
            field->setValue<quint8>(12, 4);
            field->setValue<quint8>(23, 1);
            field->setValue<quint8>(8, 0);
            break;
        case 8:
            field->setValue<quint8>(9, 4);
            field->setValue<quint8>(12, 4);
            field->setValue<quint8>(23, 1);
            field->setValue<quint8>(8, 0);
            break;
        default:
            break;
        }
        // A form takes clicks only on its active elements: a selection button on a field left
        // inactive could never be pressed, and with the server field locked no login were possible.
        if (field->value<quint8>(10) & 0x20)
            field->setValue<quint8>(215, field->value<quint8>(215) | 0x01);
        sendToPage(*field);
        // The new password and its repetition are shown later and hidden again, which takes their
        // full records; the loop is the one place that builds them.
        if (n == 7)
            m_newPasswordField = std::move(field);
        else if (n == 8)
            m_repeatPasswordField = std::move(field);
    }
    // The first send went out with 0 in byte 8; the later ones from changePassword and
    // cancelPasswordChange carry this 2. Both pointers are set by now, as the loop has passed 7
    // and 8.
    m_newPasswordField->setValue<quint8>(8, 2);
    m_repeatPasswordField->setValue<quint8>(8, 2);

    auto buttons = layoutRecord(20, 1, 1, 2, 1);
    sendToPage(*buttons);
    // The number comes back as the element of a button event and selects the case in
    // processEvents; text is the index for caption and tooltip.
    struct ButtonDefinition
    {
        int number;
        int text;
        const char *icon;
    };
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    // Works without a context or icon container too: the button then goes out without caption or
    // picture.
    const auto sendButton = [this, icons](const ButtonDefinition &definition, qint32 parent) {
        GKnopf button(m_context, 0);
        button.setValue<qint32>(48, definition.number);
        button.setValue<qint32>(56, parent);
        button.setValue<quint8>(27, 9);
        button.setValue<quint8>(14, 11);
        if (definition.number == 1)
            button.setValue<quint8>(20, 38);
        if (m_context) {
            button.setCaption(m_context->tr(definition.text));
            button.setRecordToolTip(m_context->trl(definition.text));
        }
        if (icons)
            button.setImage(icons->icon(QString::fromLatin1(definition.icon)).pixmap(64, 64).toImage());
        button.setFontIndex(-10);
        sendToPage(button);
    };
    // Button 3 changes the password, 2 asks for a new one, 4 cancels a change and 1, in a layout
    // of its own, logs in.
    sendButton({3, 10, "pass_edit"}, 20);
    sendButton({2, 8, "pass_vergessen"}, 20);
    sendButton({4, 40, "abbruch"}, 20);
    // There is nothing to cancel until changePassword opens its form. The state is sent after the
    // button itself, which it refers to by number.
    sendButtonState(4, Hidden);
    auto loginLayout = layoutRecord(21, 1, 1, 2, 1);
    sendToPage(*loginLayout);
    sendButton({1, 2, "login"}, 21);
    if (m_loginPage) {
        m_loginPage->repaintContent();
        m_loginPage->showContent();
    }
    // Last, because it sends texts and states to the elements created above and can itself start a
    // login when automatic login is set.
    loadFromSettings();
}

// Takes the element number, 1 to 8, and gives an empty text outside that range. The other field
// helpers index without a check, so their callers must keep to 1 to 8.
QString LoginController::fieldContent(int field) const
{
    if (field < 1 || field > 8)
        return QString();
    return m_fieldTexts[size_t(field - 1)]->text(FieldTextRecord::Content);
}

// The number of the profile a field was filled from travels as text in the record's short text:
// "10" gives 10, while an empty or non-numeric text gives NoKey.
int LoginController::fieldKey(int field) const
{
    bool ok = false;
    const int key = m_fieldTexts[size_t(field - 1)]->text(FieldTextRecord::ShortText).toInt(&ok);
    return ok ? key : NoKey;
}

// Changes the controller's copy and leaves the page alone. That suits text that has just come from
// the page, and several fields that are to be sent together later. The field's key stays as it
// was.
void LoginController::storeField(int field, const QString &content)
{
    m_fieldTexts[size_t(field - 1)]->setText(FieldTextRecord::Content, 0, content);
}

void LoginController::sendFieldRecord(int field)
{
    sendToPage(*m_fieldTexts[size_t(field - 1)]);
}

// Stores, tags and sends in one step. With NoKey an earlier key stays in place: emptying field 1
// removes the profile's name but not its number, which is why buildHost looks at the name before
// it trusts the key.
void LoginController::fillField(int field, const QString &content, int key, bool send)
{
    storeField(field, content);
    if (key != NoKey)
        m_fieldTexts[size_t(field - 1)]->setText(FieldTextRecord::ShortText, 0, QString::number(key));
    if (send)
        sendFieldRecord(field);
}

// Uses a record of its own, since the function value set here would otherwise stay in the field's
// kept record and go out again with its next text.
void LoginController::sendFocus(int field)
{
    ZWQbcgfeldtx focus;
    focus.setValue<quint8>(FieldTextRecord::Function, 2);
    focus.setValue<qint32>(FieldTextRecord::Element, field);
    // The field applies the content of every record it is given: an empty one would show the
    // field emptied while the login still sends what it held.
    focus.setText(FieldTextRecord::Content, 0, fieldContent(field));
    sendToPage(focus);
}

// The kept record also serves as memory: processEvents reads the last state of button 3 from it.
void LoginController::sendButtonState(int button, quint8 state)
{
    ZWQbcgknopfsta &record = *m_buttonStates[size_t(button - 1)];
    record.setValue<quint8>(ButtonStateRecord::State, state);
    sendToPage(record);
}

// A separate record keeps the remembered state intact; written into the kept one, TakeFocus would
// replace Usable or NotUsable there.
void LoginController::sendButtonFocus(int button)
{
    ZWQbcgknopfsta focus;
    focus.setValue<qint32>(ButtonStateRecord::Button, button);
    focus.setValue<quint8>(ButtonStateRecord::Kind, ButtonStateRecord::FormButton);
    focus.setValue<quint8>(ButtonStateRecord::State, TakeFocus);
    sendToPage(focus);
}

// Text is an index into the translations, from which the short and the long form are taken.
// Without a context there is nothing to translate with, and no message appears.
void LoginController::sendMessage(int text, int type)
{
    if (!m_context)
        return;
    emit showMessage(InteractionModel(m_context->tr(text), m_context->trl(text), type));
}

// The user name takes part in the decryption, so it has to be the one storePassword encrypted
// with.
QByteArray LoginController::decryptedPassword(const ProfileData &entry) const
{
    return decryptStoredPassword(entry.userName(), entry.storedPassword());
}

// Nothing is erased here: the text is registered with the logger as a secret. The list keeps it
// once, so that the single removeSecret later matches a single addSecret. An empty text is left
// out.
void LoginController::forgetPassword(const QString &password)
{
    if (password.isEmpty() || m_secrets.contains(password))
        return;
    Logger::addSecret(password);
    m_secrets.append(password);
}

// Puts an entry's saved password into field 6 without sending it, which is left to the caller, and
// notes text and target so that startLogin can tell whether the password still goes where it was
// saved for.
void LoginController::fillPassword(const ProfileData &entry)
{
    const QString password = storedPasswordText(decryptedPassword(entry));
    forgetPassword(password);
    fillField(6, password, NoKey, false);
    // These two belong together. An empty target equals no text made by target(), which holds at
    // least "@" and ":", so a command-line password without a recorded server is held back by
    // startLogin.
    m_storedPasswordText = password;
    m_storedPasswordTarget =
        m_context ? m_context->getSettings()->value(savedHostKey(entry.number())).toString() : QString();
    // A profile's password saved before its server was recorded belongs to the profile's own
    // server. Not so the command line's: a handed-out start file names its server.
    if (m_storedPasswordTarget.isEmpty() && entry.number() != CommandLineProfile)
        m_storedPasswordTarget = target(entry.userName(), entry.host());
}

// Fills the form in two layers: first the command line, then the selected profile for what the
// command line left open. The early returns for a missing host and for automatic login leave out
// both the server search and the profiles.
void LoginController::loadFromSettings()
{
    if (!m_context)
        return;
    // The session of these passwords is over (first start or logout): the log may show
    // their texts again.
    for (const QString &secret : qAsConst(m_secrets))
        Logger::removeSecret(secret);
    // Cleared together with the logger's secrets: forgetPassword skips texts found in this list,
    // so a password used again would otherwise stay unregistered.
    m_secrets.clear();
    QSettings *settings = m_context->getSettings();
    const ProfileData &cl = m_commandLineProfile;
    fillField(2, cl.hostName(), CommandLineProfile);
    // 8800 is what the field shows when no port was given. The test further down looks at
    // cl.port() and not at the field, so a selected profile still replaces it.
    fillField(3, cl.port() == 0 ? QStringLiteral("8800") : QString::number(cl.port()),
              CommandLineProfile);
    storeField(5, cl.userName());
    storeField(4, cl.domain());
    if (cl.savePass() && !cl.storedPassword().isEmpty())
        fillPassword(cl);
    // Sent even when empty, so that the page shows what the copies hold.
    sendFieldRecord(4);
    sendFieldRecord(5);
    sendFieldRecord(6);

    // Both cases rely on the command line for the host: automatic login offers no time to enter
    // one, and with both choices barred the form has no field for it.
    if ((cl.autoLoginActive() || (m_noServerChoice && m_noProfileChoice)) && !cl.isHostValid()) {
        sendMessage(194, krsGlobals::Error);
        return;
    }
    // Silent, so a missing user name or password brings no message.
    if (cl.autoLoginActive()) {
        startLogin(true);
        return;
    }
    // The answer arrives by signal in receiveHosts, which adds the servers to the same map as the
    // profiles.
    if (!m_noServerChoice)
        startHostDiscovery();
    if (!m_noProfileChoice) {
        m_profiles.clear();
        m_selectedProfile = settings->value(QStringLiteral("USER/LastSelectedProfile"), 0).toInt();
        // The group is closed again right after listing. Left open, it would be put in front of
        // the full keys read below, turning "PROFILES/3/Name" into "PROFILES/PROFILES/3/Name".
        settings->beginGroup(QStringLiteral("PROFILES"));
        const QStringList groups = settings->childGroups();
        settings->endGroup();
        for (const QString &group : groups) {
            bool ok = false;
            const int number = group.toInt(&ok);
            // A subgroup that is no number would otherwise overwrite profile 0.
            if (!ok)
                continue;
            const QString prefix = QStringLiteral("PROFILES/") + group;
            // Holds prefix by reference, so it must not outlive this pass of the loop.
            const auto read = [settings, &prefix](const char *suffix, const QVariant &fallback) {
                return settings->value(prefix + QLatin1String(suffix), fallback);
            };
            ProfileData entry(number);
            entry.setName(read("/Name", QString()).toString());
            entry.setUserName(read("/Username", QString()).toString());
            entry.setDomain(read("/Domain", QString()).toString());
            entry.setHostName(read("/Host", QString()).toString());
            entry.setPort(quint16(read("/Port", 0).toInt()));
            entry.setTimeout(read("/Timeout", 0).toInt());
            entry.setDefault(read("/Default", false).toBool());
            entry.setSavePass(read("/savePass", false).toBool());
            entry.setSavePassEnabled(read("/savePassEnabled", false).toBool());
            entry.setAutoLoginActive(read("/autoLoginActive", false).toBool());
            // The password can stand under two keys, and a non-empty "Userpass" wins.
            // storePassword writes the first key and removes the second for that reason.
            QByteArray stored = read("/LastLoginDate", QByteArray()).toByteArray();
            const QByteArray userpass = read("/Userpass", QByteArray()).toByteArray();
            if (!userpass.isEmpty())
                stored = userpass;
            entry.setStoredPassword(stored);
            // Entered before the selection is tested: all numbered profiles belong in the map for
            // the list, while just the selected one fills the fields.
            m_profiles.insert(number, entry);
            if (number != m_selectedProfile)
                continue;
            fillField(1, entry.name(), number);
            if (cl.hostName().isEmpty())
                fillField(2, entry.hostName(), number);
            if (cl.port() == 0)
                fillField(3, QString::number(entry.port()), number);
            // User name and password are taken together: the profile's password is used when its
            // user name is used too, and a password saved for the command line goes first.
            if (cl.userName().isEmpty()) {
                fillField(5, entry.userName());
                const bool clSaved = cl.savePass() && !cl.storedPassword().isEmpty();
                if (!clSaved && entry.savePass() && !entry.storedPassword().isEmpty()) {
                    fillPassword(entry);
                    sendFieldRecord(6);
                }
            }
            if (cl.domain().isEmpty())
                fillField(4, entry.domain());
        }
    }
    // An explicit false is needed to wipe the saved password; a missing key leaves it alone.
    if (settings->contains(QStringLiteral("USER/savePasswordEnabled"))
        && !settings->value(QStringLiteral("USER/savePasswordEnabled")).toBool()) {
        settings->setValue(QStringLiteral("USER/savePassword"), false);
        settings->setValue(QStringLiteral("USER/LastLoginDate"), QString());
        settings->remove(savedHostKey(CommandLineProfile));
        settings->sync();
    }
    manageButtonStates(true);
}

// The command line wins field by field. With a port of 8900 given there but no host, the host
// comes from the entry and the port stays 8900. An entry without a user name leaves user and
// password untouched.
void LoginController::fillFromEntry(const ProfileData &entry)
{
    const ProfileData &cl = m_commandLineProfile;
    fillField(1, entry.name(), entry.number());
    if (cl.hostName().isEmpty())
        fillField(2, entry.hostName(), entry.number());
    if (cl.port() == 0)
        fillField(3, QString::number(entry.port()), entry.number());
    if (!entry.userName().isEmpty() && cl.userName().isEmpty()) {
        fillField(5, entry.userName());
        if (cl.storedPassword().isEmpty()) {
            fillPassword(entry);
            sendFieldRecord(6);
        }
    }
    if (cl.domain().isEmpty())
        fillField(4, entry.domain());
}

// Looks the number up among stored profiles and discovered servers alike and returns false for an
// unknown one, in which case nothing has changed and processEvents falls back to the text of the
// chosen row.
bool LoginController::selectProfile(int number)
{
    const auto entry = m_profiles.constFind(number);
    if (entry == m_profiles.constEnd())
        return false;
    // The settings file is written just when the choice differs, but the fields are filled each
    // time, so choosing the same profile again undoes edits made since.
    if (number != m_selectedProfile) {
        m_selectedProfile = number;
        if (m_context) {
            m_context->getSettings()->setValue(QStringLiteral("USER/LastSelectedProfile"), number);
            m_context->getSettings()->sync();
        }
    }
    fillFromEntry(entry.value());
    manageButtonStates(true);
    return true;
}

// Fills the form from the selected profile. A negative selection, set by processEvents after a row
// without a profile, makes it look for the entry marked as default instead. If neither is found,
// the first discovered server is offered.
void LoginController::applyPreselectedProfile()
{
    m_filling = true;
    bool filled = false;
    for (auto entry = m_profiles.constBegin(); entry != m_profiles.constEnd(); ++entry) {
        const bool chosen = m_selectedProfile < 0 ? entry->isDefault()
                                                  : entry.key() == m_selectedProfile;
        if (chosen) {
            fillFromEntry(entry.value());
            filled = true;
            break;
        }
    }
    // The field shows "address:port ( name )". buildHost later keeps just the part before the
    // first colon, and takes the port from field 3.
    if (!filled && m_profiles.contains(FirstDiscoveredServer)) {
        const ProfileData &server = m_profiles[FirstDiscoveredServer];
        storeField(2, server.addressText() + QLatin1Char(':') + QString::number(server.port())
                          + QStringLiteral(" ( ") + server.hostName() + QStringLiteral(" )"));
        sendFieldRecord(2);
    }
    m_filling = false;
    manageButtonStates(true);
}

// Ends one search: the connection is cut so that a later broadcast signal is not taken for an
// answer to it, and startHostDiscovery connects again. The servers are numbered upwards from
// FirstDiscoveredServer, so the second of them gets that number plus 1.
void LoginController::receiveHosts(const QList<Host> &hosts)
{
    if (m_service)
        disconnect(m_service->loginSignals(), SIGNAL(broadcastReady(QList<Host>)), this,
                   SLOT(receiveHosts(QList<Host>)));
    int number = FirstDiscoveredServer;
    for (const Host &host : hosts) {
        m_profiles.insert(number, ProfileData(number, host));
        ++number;
    }
    applyPreselectedProfile();
    // A server list that is open while the answer arrives is refilled at once.
    if (m_serverListDialog)
        fillServerList();
}

// Decides from the field copies whether the login button can be used, and on request moves the
// keyboard. With a server filled in but no user name the focus goes to field 5; with server, user
// and password present it goes to the login button.
void LoginController::manageButtonStates(bool setFocus)
{
    // While a new password is asked for, the login button stays hidden.
    if (m_passwordChangeMode)
        return;
    const bool ready = !m_loginRunning && !fieldContent(2).isEmpty() && !fieldContent(5).isEmpty()
        && !fieldContent(6).isEmpty();
    const quint8 state = ready ? Usable : NotUsable;
    sendButtonState(1, state);
    // The focus stays where it is while a login is under way.
    if (!setFocus || m_loginRunning)
        return;
    if (state != NotUsable) {
        sendButtonFocus(1);
        return;
    }
    // Someone working by keyboard starts typing where the login still lacks something.
    for (const int field : {2, 5, 6}) {
        if (fieldContent(field).isEmpty()) {
            sendFocus(field);
            return;
        }
    }
}

// Collects the host for the three kinds of request. Returns false, after a message, when the
// server field is empty; the caller must then stop. The host's program is not set here.
bool LoginController::buildHost(Host &host)
{
    if (m_noServerChoice && m_noProfileChoice) {
        host = m_commandLineProfile.host();
        return true;
    }
    QString server = fieldContent(2);
    if (server.isEmpty()) {
        sendMessage(46, krsGlobals::Warning);
        return false;
    }
    // "srv01:8900" gives "srv01"; the port written behind the colon is dropped in favour of field
    // 3.
    const QStringList parts = server.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() > 1)
        server = parts.first();
    host.setName(server.trimmed());
    // Text that is no number, or too large for 16 bits such as "70000", gives port 0.
    host.setPort(fieldContent(3).trimmed().toUShort());
    // The name has to be there as well as the key: editing the server empties field 1 but leaves
    // its key, and the timeout of the former profile would then be applied to another server.
    if (!m_noProfileChoice && !fieldContent(1).isEmpty()) {
        const int key = fieldKey(1);
        host.setTimeout(m_profiles.value(key, ProfileData(key)).timeout());
    }
    return true;
}

// Checks the fields, builds the host, holds back a saved password that belongs elsewhere, and
// hands the login to the service. Silent suppresses the message about missing user name or
// password, but not the one from buildHost.
void LoginController::startLogin(bool silent)
{
    if (fieldContent(6).isEmpty() || fieldContent(5).isEmpty()) {
        if (!silent)
            sendMessage(47, krsGlobals::Warning);
        return;
    }
    Host host;
    if (!buildHost(host))
        return;
    // A stored password goes only to the host and user it was saved for.
    if (!m_storedPasswordText.isEmpty() && fieldContent(6) == m_storedPasswordText
        && target(fieldContent(5), host) != m_storedPasswordTarget) {
        // A password saved for "user1@srv01:8800" ends up here after the server was changed to
        // "srv02". Clearing the remembered text lifts the check, so what is typed into field 6
        // afterwards is sent to the new server, even if it is the same password.
        m_storedPasswordText.clear();
        fillField(6, QString());
        if (m_context)
            m_context->getLogger()->log(
                QStringLiteral("LoginController: the saved password belongs to another server "
                               "or user and is not sent."),
                krsGlobals::Warning);
        if (!silent)
            sendMessage(47, krsGlobals::Warning);
        manageButtonStates(true);
        return;
    }
    // Set before the service is called, so that an answer arriving while login() is still running
    // finds the flag set and clears it.
    m_loginRunning = true;
    manageButtonStates(true);
    if (!m_service)
        return;
    // The connection outlives the attempt; without UniqueConnection a second login would make
    // receiveError run twice for each error.
    connect(m_service->loginSignals(), SIGNAL(errorOccurred()), this, SLOT(receiveError()),
            Qt::UniqueConnection);
    // The program named at the start is asked for, with empty arguments if none were given;
    // otherwise it is "mirn".
    const StartArguments *arguments = m_context ? m_context->startArguments() : nullptr;
    if (arguments && arguments->program())
        host.setProgram(*arguments->program(), arguments->programArguments().value_or(QString()));
    else
        host.setProgram(QStringLiteral("mirn"), QString());
    // Registered before the service gets the password, so that the log already knows it as a
    // secret.
    forgetPassword(fieldContent(6));
    // Host and password of this attempt are kept for storePassword, because the fields may be
    // edited before the answer arrives. They are set ahead of login() for the same reason as the
    // running flag.
    m_loginHost = host;
    m_acceptedPassword = fieldContent(6);
    m_service->login(host, fieldContent(5), fieldContent(6), fieldContent(4));
}

// Needs a server and a user name but no password. The call with user and domain alone picks the
// overload that requests a new password.
void LoginController::requestPasswordReset()
{
    if (fieldContent(5).isEmpty()) {
        sendMessage(47, krsGlobals::Error);
        sendFocus(5);
        return;
    }
    Host host;
    if (!buildHost(host))
        return;
    m_loginRunning = true;
    if (m_service)
        m_service->login(host, fieldContent(5), fieldContent(4));
}

// Serves the same button twice: the first call opens the form with the two extra fields and sends
// nothing to the service, the next one checks them and sends the change. resultLogin makes the
// first call too, when the server demands a new password.
void LoginController::changePassword()
{
    if (!m_passwordChangeMode) {
        // From here on manageButtonStates returns at once and cannot bring the login button back.
        m_passwordChangeMode = true;
        sendButtonState(4, Usable);
        sendButtonState(2, Hidden);
        sendButtonState(1, Hidden);
        // Stays unusable until processEvents finds the repetition equal to the new password.
        sendButtonState(3, NotUsable);
        for (GFeld *kept : {m_newPasswordField.get(), m_repeatPasswordField.get()}) {
            if (!kept)
                continue;
            // Byte 23 is cleared in a copy, so the kept record remains the hidden version of the
            // field.
            GFeld copy(*kept);
            copy.setValue<quint8>(23, 0);
            sendToPage(copy);
        }
        if (!fieldContent(6).isEmpty()) {
            // Index 6 is field 7 and index 7 is field 8. The function values stay in the kept
            // records and go out with their later texts as well.
            m_fieldTexts[6]->setValue<quint8>(FieldTextRecord::Function, 10);
            sendFieldRecord(7);
            m_fieldTexts[7]->setValue<quint8>(FieldTextRecord::Function, 8);
            sendFieldRecord(8);
        }
        if (m_loginPage) {
            m_loginPage->repaintContent();
            m_loginPage->showContent();
        }
        return;
    }
    // The checks run before m_loginRunning is set, so a failed one leaves the form ready for
    // another try, with the focus on the field at fault.
    if (fieldContent(5).isEmpty()) {
        sendMessage(47, krsGlobals::Error);
        sendFocus(5);
        return;
    }
    Host host;
    if (!buildHost(host))
        return;
    if (fieldContent(7).isEmpty()) {
        sendMessage(331, krsGlobals::Error);
        sendFocus(7);
        return;
    }
    if (fieldContent(8).isEmpty()) {
        sendMessage(332, krsGlobals::Error);
        sendFocus(8);
        return;
    }
    if (fieldContent(7) != fieldContent(8)) {
        sendMessage(333, krsGlobals::Error);
        sendFocus(8);
        return;
    }
    m_loginRunning = true;
    // Old and new password both go to the service, so both are made known to the logger first.
    forgetPassword(fieldContent(6));
    forgetPassword(fieldContent(7));
    m_loginHost = host;
    // On success the new password is the one to save, not the one in field 6.
    m_acceptedPassword = fieldContent(7);
    if (m_service)
        m_service->login(host, fieldContent(5), fieldContent(6), fieldContent(7), fieldContent(4));
    // Emptied after the call, which still reads it. From now on the old password is gone, so the
    // same change cannot simply be sent again.
    fillField(6, QString());
}

// Returns at once when no change form is open, so resultLogin can call it without asking.
void LoginController::cancelPasswordChange()
{
    if (!m_passwordChangeMode)
        return;
    // Reset first, so that manageButtonStates works again. The states below ignore the field
    // contents; resultLogin corrects the login button afterwards.
    m_passwordChangeMode = false;
    sendButtonState(4, Hidden);
    sendButtonState(2, Usable);
    sendButtonState(1, Usable);
    sendButtonState(3, Usable);
    if (m_loginPage) {
        m_loginPage->repaintContent();
        m_loginPage->showContent();
    }
    // Hides both fields again and empties them on the page and in the copies, so that the next
    // change starts without the former entries.
    for (int n : {7, 8}) {
        GFeld *kept = n == 7 ? m_newPasswordField.get() : m_repeatPasswordField.get();
        if (kept) {
            kept->setValue<quint8>(23, 1);
            sendToPage(*kept);
        }
        fillField(n, QString());
    }
}

// Empties domain, user name and password; server and port stay for the next login.
void LoginController::clearCredentialFields()
{
    fillField(4, QString());
    fillField(5, QString());
    fillField(6, QString());
}

// Saves the password of a login that has succeeded, provided its entry asks for that and still has
// the user name in field 5. It reads the fields and m_profiles, so resultLogin must call it before
// clearing them.
void LoginController::storePassword()
{
    if (!m_context)
        return;
    const ProfileData &cl = m_commandLineProfile;
    const bool commandLine = cl.autoLoginActive() || cl.savePass();
    // The key in field 2 tells which profile supplied the server; it is used unless the command
    // line's profile is in charge.
    const int key = fieldKey(2);
    ProfileData entry = commandLine ? cl : m_profiles.value(key, ProfileData(key));
    if (!entry.savePass() || entry.userName() != fieldContent(5))
        return;
    // An empty result is not written, so a password saved earlier remains.
    const QByteArray stored = encryptStoredPassword(entry.userName(), m_acceptedPassword.toUtf8());
    if (stored.isEmpty() || stored == entry.storedPassword())
        return;
    entry.setStoredPassword(stored);
    QSettings *settings = m_context->getSettings();
    // Built from the host of the attempt and not from fields 2 and 3, which may have changed
    // since.
    const QString savedFor = target(fieldContent(5), m_loginHost);
    if (commandLine) {
        m_commandLineProfile.setStoredPassword(stored);
        settings->setValue(QStringLiteral("USER/LastLoginDate"), stored);
    } else {
        m_profiles.insert(entry.number(), entry);
        const QString prefix = QStringLiteral("PROFILES/%1/").arg(entry.number());
        settings->setValue(prefix + QStringLiteral("LastLoginDate"), stored);
        // An older password under "Userpass" would win over the one saved now.
        settings->remove(prefix + QStringLiteral("Userpass"));
    }
    // Password and target are saved as a pair; fillPassword reads the target back under this key
    // to bind the password to its server.
    settings->setValue(savedHostKey(entry.number()), savedFor);
    settings->sync();
}

// Ends the attempt in one of three ways: success saves and clears, a demanded password change
// opens or keeps the change form, and other outcomes show their message and return to the plain
// form.
void LoginController::resultLogin(const InteractionModel &model)
{
    m_loginRunning = false;
    if (model.type() == krsGlobals::Status && model.opCode() == krsGlobals::LoginSuccess) {
        emit loginSuccsses();
        // Saving needs the fields and profiles that the next two lines empty. loadFromSettings
        // reads the profiles again when it runs next.
        storePassword();
        clearCredentialFields();
        m_profiles.clear();
        manageButtonStates(true);
        cancelPasswordChange();
        // Needed again after cancelPasswordChange: in change mode the call before it had no
        // effect, and cancelling made the login button usable although its fields are empty now.
        manageButtonStates(true);
        return;
    }
    emit showMessage(model);
    if (model.opCode() == krsGlobals::PasswordChangeRequired) {
        // A repeated request keeps the change form open; sending the change again would go
        // out with the emptied password field.
        if (!m_passwordChangeMode)
            changePassword();
        else
            manageButtonStates(true);
        return;
    }
    cancelPasswordChange();
    manageButtonStates(true);
}

// The error signal stays connected after a login, so one that arrives while none is running is
// ignored.
void LoginController::receiveError()
{
    if (!m_loginRunning)
        return;
    m_loginRunning = false;
    manageButtonStates(true);
}

// Asks for servers on the port from the settings, or on that of the argument "bp" when it is
// given; 0 is passed when neither names one.
void LoginController::startHostDiscovery()
{
    if (!m_service || !m_context)
        return;
    // Connected before the broadcast so that no answer is missed, and uniquely because the search
    // can be started again from the server list before the first answer has come.
    connect(m_service->loginSignals(), SIGNAL(broadcastReady(QList<Host>)), this,
            SLOT(receiveHosts(QList<Host>)), Qt::UniqueConnection);
    quint16 port = quint16(
        m_context->getSettings()->value(QStringLiteral("GENERALS/preSelectedPort"), 0).toUInt());
    if (m_context->hasArgument(QStringLiteral("bp"), true))
        port = quint16(m_context->getArgument(QStringLiteral("bp")).toString().trimmed().toUInt());
    m_service->sendBroadcast(port);
}

// Receives the events of the page and of both lists. The source decides how the element number is
// read: as field, button, list row, list button or column. The window matters for the lists alone.
void LoginController::processEvents(const bcallTyp &event)
{
    const quint32 window = readValue<quint32>(event, EventRecord::Window);
    const qint32 evsub = readValue<qint32>(event, EventRecord::Element);
    const quint8 source = quint8(event.bytes[EventRecord::Source]);
    const quint8 kind = quint8(event.bytes[EventRecord::Kind]);
    const QString text =
        krsGlobals::readTextField(event.bytes + EventRecord::Text, EventRecord::TextSize);

    if (source == FrameWidget::FieldSource) {
        switch (evsub) {
        case 1:
            if (kind == 1)
                openProfileList();
            else
                storeField(1, text);
            break;
        case 2:
        case 3:
            if (kind == 1) {
                openServerList();
            } else {
                // Editing server or port by hand detaches the form from the profile: with field 1
                // empty, buildHost no longer applies the profile's timeout.
                storeField(evsub, text);
                fillField(1, QString());
            }
            break;
        case 4:
        case 5:
        case 6:
            storeField(evsub, text);
            // Each of these texts can make the login possible or impossible, so the button is
            // brought up to date; the focus moves just for kind 2 in the password field.
            if (!m_passwordChangeMode)
                manageButtonStates(kind == 2 && evsub == 6);
            else if (evsub == 6 && kind == 2)
                sendFocus(3);
            break;
        case 7:
            if (kind == 2) {
                storeField(7, text);
                sendFocus(8);
            }
            break;
        case 8:
            if (kind == 3) {
                storeField(8, text);
                // Releases the button as soon as both entries match. changePassword compares them
                // again before it sends.
                if (fieldContent(7) == fieldContent(8))
                    sendButtonState(3, Usable);
            } else if (kind == 2) {
                storeField(8, text);
                // Index 2 is button 3. A button that cannot be used is not given the focus.
                if (m_buttonStates[2]->value<quint8>(ButtonStateRecord::State) != NotUsable)
                    sendButtonFocus(3);
            }
            break;
        default:
            break;
        }
        return;
    }
    if (source == FrameWidget::ButtonSource) {
        switch (evsub) {
        case 1:
            startLogin(false);
            break;
        case 2:
            requestPasswordReset();
            break;
        case 3:
            changePassword();
            break;
        case 4:
            cancelPasswordChange();
            break;
        default:
            break;
        }
        return;
    }
    if (source != LoginListView::ListSource
        || (window != quint32(ProfileListWindow) && window != quint32(ServerListWindow)))
        return;
    if (kind == LoginListView::RowChosen) {
        if (window == quint32(ProfileListWindow))
            closeList(ProfileListWindow);
        // The row number is the profile's number. When it is unknown, the row's text becomes the
        // server, the credentials are emptied because they belonged to the former choice, and -1
        // records that no profile is selected.
        if (!selectProfile(evsub)) {
            m_selectedProfile = -1;
            fillField(2, text, evsub);
            clearCredentialFields();
        }
        // What is typed next goes where the login still lacks something, not into the server
        // the profile just filled in.
        manageButtonStates(true);
    }
    // A chosen row leaves the server list open; its button 0 closes it and its button 1 searches
    // again. For the profile list a row and a button both end here, and closing it a second time
    // does nothing.
    if (kind == LoginListView::RowChosen || kind == LoginListView::ListButton) {
        if (window == quint32(ServerListWindow)) {
            if (kind == LoginListView::ListButton && evsub == 0)
                closeList(ServerListWindow);
            else if (kind == LoginListView::ListButton && evsub == 1)
                startHostDiscovery();
        } else {
            closeList(ProfileListWindow);
        }
        return;
    }
    if (kind == LoginListView::HeaderClicked && quint8(event.bytes[EventRecord::Button]) == 1)
        toggleSort(int(window), evsub);
}

// Called from within an event the dialog itself has sent, so the dialog is hidden and deleted
// later; an immediate delete would destroy it while its own code is still running. The pointer is
// cleared at once, so the list counts as closed from here.
void LoginController::closeList(int window)
{
    QPointer<InteractiveDialog> &dialog =
        window == ProfileListWindow ? m_profileListDialog : m_serverListDialog;
    if (!dialog)
        return;
    // Has to be asked before hide(), after which the dialog is no longer the active window.
    const bool hadKeyboard = dialog->isActiveWindow();
    dialog->hide();
    dialog->deleteLater();
    dialog = nullptr;
    // Without a window manager nobody hands the keyboard back to the page the list came from.
    if (hadKeyboard && m_loginPage)
        m_loginPage->window()->activateWindow();
}

// A click on the sorted column reverses the order, a click on another sorts by that one ascending.
// With column 1 ascending, clicking 1 gives descending, and clicking 2 then gives column 2
// ascending. The list's record is kept as a member so that this state survives between clicks.
void LoginController::toggleSort(int window, int column)
{
    ZWQbcflist *record =
        window == ProfileListWindow ? m_profileListRecord.get() : m_serverListRecord.get();
    InteractiveDialog *dialog = window == ProfileListWindow ? m_profileListDialog : m_serverListDialog;
    if (!record || !dialog)
        return;
    record->setValue<quint8>(ListRecord::WindowFunction, 22);
    if (record->value<qint8>(ListRecord::SortColumn) == column) {
        record->setValue<quint8>(ListRecord::SortDescending,
                                 record->value<quint8>(ListRecord::SortDescending) ? 0 : 1);
    } else {
        record->setValue<qint8>(ListRecord::SortColumn, qint8(column));
        record->setValue<quint8>(ListRecord::SortDescending, 0);
    }
    QString error;
    dialog->processIncomingData(record, error);
}

// The profile and server lists share their list record but for window, column titles and the
// number of list buttons.
void LoginController::fillListRecord(ZWQbcflist &record, qint32 window, const std::array<int, 3> &columns,
                                     quint8 buttons) const
{
    record.setValue<quint8>(8, 1);
    record.setValue<quint8>(ListRecord::LayoutFlagsB, 1);
    record.setValue<quint8>(ListRecord::ColumnCount, 3);
    record.setValue<qint32>(28, -1);
    // The three values lie side by side at 2192, 2194 and 2196. Text 3 takes the short form of a
    // title and text 4 the long one.
    for (int i = 0; i < 3; ++i) {
        record.setValue<quint16>(2192 + 2 * i, 40);
        record.setText(3, i, m_context ? m_context->tr(columns[size_t(i)]) : QString());
        record.setText(4, i, m_context ? m_context->trl(columns[size_t(i)]) : QString());
    }
    record.setValue<qint32>(ListRecord::WindowBlock, window);
    record.setValue<quint8>(10164, 7);
    record.setValue<quint8>(ListRecord::WindowFunction, 1);
    record.setValue<quint8>(10173, buttons);
    record.setValue<quint8>(10840, 4);
    record.setValue<quint8>(10841, 11);
    record.setValue<float>(10844, 45.0f);
}

// A dialog opens where the last event asked for it; the page's events never pass the view
// that keeps that place, and a picker pressed by its key has none. The list opens just below
// the field it fills.
void LoginController::placeListBelowField(int field)
{
    // Page, layout, field or input may each be missing, or the input not visible; the window
    // offset then stays as it was. An input 24 pixels high puts the list at 25 below its top edge.
    GLayout *fields = m_loginPage && m_context ? m_loginPage->layoutElement(12) : nullptr;
    const auto *element = fields ? dynamic_cast<GFeld *>(fields->findElement(FrameWidget::FieldElement, field)) : nullptr;
    const QWidget *input = element ? element->inputWidget() : nullptr;
    if (input && input->isVisible())
        m_context->setWindowOffset(input->mapToGlobal(QPoint(0, input->height() + 1)));
}

void LoginController::openProfileList()
{
    // The old dialog goes first: it and its view were given the address of the record that the
    // next line frees.
    delete m_profileListDialog.data();
    m_profileListRecord = std::make_unique<ZWQbcflist>();
    ZWQbcflist &record = *m_profileListRecord;
    const auto tr = [this](int n) { return m_context ? m_context->tr(n) : QString(); };
    const auto trl = [this](int n) { return m_context ? m_context->trl(n) : QString(); };
    fillListRecord(record, ProfileListWindow, {43, 28, 316}, 1);
    record.setText(5, 0, tr(317));
    record.setText(11, 0, trl(51) + QLatin1Char(' ') + tr(60));
    record.setValue<char>(11039, '%');
    placeListBelowField(1);
    auto *view = new LoginListView(ProfileListWindow, 0, &record, m_context, m_loginPage, 1); // owned by the dialog below
    view->setEmptyText(trl(357));
    QString error;
    view->processIncomingData(&record, error);
    view->showContent();
    m_profileListDialog = new InteractiveDialog(&record, view, m_loginPage, m_loginPage); // owned by the page
    connect(m_profileListDialog, &InteractiveDialog::sendEvent, this, &LoginController::processEvents);
    // Comes after the member is set, since sendListRows finds the dialog through it.
    sendListRows(ProfileListWindow);
}

// Built anew on each opening in the same order as the profile list, and for the same reason. With
// the server choice barred it has one button less: the one that starts a new search.
void LoginController::openServerList()
{
    delete m_serverListDialog.data();
    m_serverListRecord = std::make_unique<ZWQbcflist>();
    ZWQbcflist &record = *m_serverListRecord;
    const auto tr = [this](int n) { return m_context ? m_context->tr(n) : QString(); };
    const auto trl = [this](int n) { return m_context ? m_context->trl(n) : QString(); };
    fillListRecord(record, ServerListWindow, {28, 51, 316}, m_noServerChoice ? 1 : 2);
    record.setText(5, 0, tr(28));
    record.setText(11, 0, trl(60));
    record.setValue<char>(11039, '%');
    if (!m_noServerChoice) {
        record.setValue<quint8>(11040, 5);
        record.setValue<quint8>(11041, 25);
        record.setText(11, 1, trl(45));
    }
    placeListBelowField(2);
    auto *view = new LoginListView(ServerListWindow, 0, &record, m_context, m_loginPage, 1); // owned by the dialog below
    QString error;
    view->processIncomingData(&record, error);
    m_serverListDialog = new InteractiveDialog(&record, view, m_loginPage, m_loginPage); // owned by the page
    connect(m_serverListDialog, &InteractiveDialog::sendEvent, this, &LoginController::processEvents);
    // Shows the servers known so far; receiveHosts calls the same method when more arrive.
    fillServerList();
}

void LoginController::fillServerList()
{
    sendListRows(ServerListWindow);
}

// Sends a start record, one record per entry and an end record to the open list, and does nothing
// when the list is closed. A newly opened list and a refreshed one go through the same sequence.
void LoginController::sendListRows(int window)
{
    InteractiveDialog *dialog = window == ProfileListWindow ? m_profileListDialog : m_serverListDialog;
    if (!dialog)
        return;
    QString error;
    ZWQbcflistfktItem start;
    start.setValue<qint32>(8, window);
    start.setValue<quint8>(13, 5);
    dialog->processIncomingData(&start, error);
    const bool profileList = window == ProfileListWindow;
    for (auto entry = m_profiles.constBegin(); entry != m_profiles.constEnd(); ++entry) {
        const int number = entry.key();
        // The number splits the shared map: 0 to LastStoredProfile are stored profiles, higher
        // ones discovered servers. Negative numbers appear in neither list.
        if (profileList ? (number < 0 || number > LastStoredProfile) : number <= LastStoredProfile)
            continue;
        ZWQbcflistfktItem row;
        row.setValue<qint32>(8, window);
        row.setValue<quint8>(13, 1);
        // Comes back as the element of the event when the row is chosen, and selectProfile looks
        // it up.
        row.setValue<qint32>(16, number);
        const QString port = QString::number(entry->port());
        bool current = false;
        if (profileList) {
            // A profile counts as served when one of the discovered servers is the same as its
            // own. It then gets "ok" in the last text and zeros in bytes 20 and 21.
            bool served = false;
            for (auto other = m_profiles.constBegin(); other != m_profiles.constEnd(); ++other)
                if (other.key() > LastStoredProfile && entry->hasSameServer(other.value()))
                    served = true;
            row.setValue<quint8>(20, served ? 0 : 176);
            row.setValue<quint8>(21, served ? 0 : 157);
            krsGlobals::packTextFields(row.getPackage() + 28, entry->name(), 40, entry->hostName(),
                                       40, port, 40, served ? QStringLiteral("ok") : QString(), 2);
            current = number == m_selectedProfile;
        } else {
            krsGlobals::packTextFields(row.getPackage() + 28, entry->hostName(), 40,
                                       entry->addressText(), 40, port, 40);
            // Marks the server that stands in the form: the port has to match field 3, and field 2
            // may hold either its name or its address.
            current = entry->port() == fieldContent(3).toUInt()
                && (entry->hostName() == fieldContent(2) || entry->addressText() == fieldContent(2));
        }
        row.setValue<quint8>(22, current ? 1 : 0);
        dialog->processIncomingData(&row, error);
    }
    ZWQbcflistfktItem end;
    end.setValue<qint32>(8, window);
    end.setValue<quint8>(12, 5);
    dialog->processIncomingData(&end, error);
    // Shown after the end record, when the rows are complete.
    dialog->showContentWidget();
}
