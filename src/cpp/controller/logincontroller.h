#pragma once

#include "controller/profiledata.h"
#include "records/bcalltyp.h"
#include "utilitys/host.h"
#include "utilitys/interactionmodel.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <array>
#include <memory>

class FrameWidget;
class GFeld;
class GlobalContext;
class InteractiveDialog;
class LoginServiceInterface;
class LoginListView;
class ZWQbcflist;
class ZWQbcgfeldtx;
class ZWQbcgknopfsta;
class ZWQobject;

/// Runs the login page: fills the page (a form window) with element records it builds itself,
/// takes the page's and its two list dialogs' event records, keeps the login profiles and the
/// discovered servers, and asks the application controller to log in, to reset or to change
/// the password. Lives in the GUI thread, owned by the main window.
class LoginController : public QObject
{
    Q_OBJECT

public:
    static constexpr int ProfileListWindow = 10;
    static constexpr int ServerListWindow = 20;
    static constexpr int CommandLineProfile = -1;
    static constexpr int FirstDiscoveredServer = 21;
    static constexpr int LastStoredProfile = 20;

    /// The service is the application controller, or a stand-in in tests; it must outlive
    /// the controller.
    LoginController(GlobalContext *context, LoginServiceInterface *service,
                    QObject *parent = nullptr);
    ~LoginController() override;

    void setLoginWidget(FrameWidget *page);
    void buildLoginForm();

    bool noProfileChoice() const { return m_noProfileChoice; }
    bool noServerChoice() const { return m_noServerChoice; }
    bool noDomain() const { return m_noDomain; }
    const ProfileData &commandLineProfile() const { return m_commandLineProfile; }
    QMap<int, ProfileData> profiles() const { return m_profiles; }
    int selectedProfile() const { return m_selectedProfile; }
    bool isLoginRunning() const { return m_loginRunning; }
    bool isPasswordChangeMode() const { return m_passwordChangeMode; }
    /// The content the form holds for field n (1 to 8).
    QString fieldContent(int field) const;
    InteractiveDialog *profileListDialog() const;
    InteractiveDialog *serverListDialog() const;

    void startLogin(bool silent);
    void requestPasswordReset();
    void changePassword();
    void cancelPasswordChange();
    bool buildHost(Host &host);
    void clearCredentialFields();
    bool selectProfile(int number);
    void applyPreselectedProfile();
    void startHostDiscovery();
    void fillListRecord(ZWQbcflist &record, qint32 window, const std::array<int, 3> &columns,
                        quint8 buttons) const;
    void openProfileList();
    void openServerList();
    void fillServerList();

signals:
    void loginSuccsses();
    void showMessage(const InteractionModel &model);

public slots:
    void loadFromSettings();
    void receiveHosts(const QList<Host> &hosts);
    void resultLogin(const InteractionModel &model);
    void manageButtonStates(bool setFocus = true);
    void processEvents(const bcallTyp &event);
    void receiveError();

private:
    void readLoginSwitches();
    void sendToPage(ZWQobject &record);
    void fillField(int field, const QString &content, int key = NoKey, bool send = true);
    void storeField(int field, const QString &content);
    void sendFieldRecord(int field);
    void sendFocus(int field);
    void sendButtonState(int button, quint8 state);
    void sendButtonFocus(int button);
    void fillFromEntry(const ProfileData &entry);
    void storePassword();
    void sendMessage(int text, int type);
    void closeList(int window);
    void sendListRows(int window);
    void placeListBelowField(int field);
    void toggleSort(int window, int column);
    void fillPassword(const ProfileData &entry);
    int fieldKey(int field) const;
    QByteArray decryptedPassword(const ProfileData &entry) const;
    QString savedHostKey(int number) const;
    void forgetPassword(const QString &password);

    static constexpr int NoKey = -2;

    GlobalContext *m_context = nullptr;
    LoginServiceInterface *m_service = nullptr;
    QPointer<FrameWidget> m_loginPage;
    QMap<int, ProfileData> m_profiles;
    int m_selectedProfile = -1;
    bool m_loginRunning = false;
    bool m_passwordChangeMode = false;
    bool m_filling = false;
    QImage m_logo;
    QPointer<InteractiveDialog> m_profileListDialog;
    QPointer<InteractiveDialog> m_serverListDialog;
    std::array<std::unique_ptr<ZWQbcgfeldtx>, 8> m_fieldTexts;
    std::array<std::unique_ptr<ZWQbcgknopfsta>, 4> m_buttonStates;
    std::unique_ptr<ZWQbcflist> m_profileListRecord;
    std::unique_ptr<ZWQbcflist> m_serverListRecord;
    std::unique_ptr<GFeld> m_newPasswordField;
    std::unique_ptr<GFeld> m_repeatPasswordField;
    bool m_noServerChoice = false;
    bool m_noProfileChoice = false;
    bool m_noDomain = false;
    ProfileData m_commandLineProfile{CommandLineProfile};
    // The host and user a stored password in field 6 was saved for: it is sent to no other.
    QString m_storedPasswordTarget;
    QString m_storedPasswordText;
    // The host of the request under way and the password the server is to accept.
    Host m_loginHost;
    QString m_acceptedPassword;
    QStringList m_secrets;
};
