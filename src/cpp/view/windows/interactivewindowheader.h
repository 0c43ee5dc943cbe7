#pragma once

#include "engine/zwrenderinterface.h"
#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "view/windows/customheaderbarinterface.h"
#include "view/windows/searchcontrolinterface.h"

#include <QFrame>
#include <QIcon>
#include <QMap>
#include <QMultiMap>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class FeldManager;
class FrameFocusManager;
class GElement;
class GFeld;
class GKnopf;
class GText;
class HeaderFocusWidget;
class Menu;
class QAction;
class QHBoxLayout;

/// The title bar the client draws above a server window, dialog or program tab. Its title,
/// buttons and input fields are drawn elements held by a HeaderFocusWidget in an indexed row
/// (left of the title from the left edge, right of it from the right edge, laid out in
/// millimetres) and reached with the keyboard through the header's frame focus manager. It
/// builds its elements from the window record, turns their events into event records, keeps
/// the window menu (screenshot, help requests) and the search button and field for
/// searchable content. It owns every element of its row.
class InteractiveWindowHeader : public QFrame,
                                public CustomHeaderBarInterface,
                                public ZWRenderInterface,
                                public SearchControlInterface
{
    Q_OBJECT
    Q_INTERFACES(CustomHeaderBarInterface SearchControlInterface)

public:
    static constexpr int ButtonRecordSize = 784;
    static constexpr int FieldRecordSize = 832;
    static constexpr int DefaultTitleIndex = 12;
    // Row indexes of the header's own elements.
    enum RowIndex {
        OwnButtonIndex = -3,
        SearchButtonIndex = -2,
        SearchFieldIndex = -1,
        MinimiseIndex = 100,
        MaximiseIndex = 101,
        CloseIndex = 102,
    };
    // Event sub-numbers of the header's own elements.
    enum OwnEvsub {
        SearchButtonEvsub = 98,
        SearchFieldEvsub = 99,
        MinimiseEvsub = 100,
        MaximiseEvsub = 101,
        CloseEvsub = 102,
        OwnButtonEvsub = 103,
    };
    // Kinds of help request.
    enum HelpKind { HelpManual = 3, HelpTips = 4, HelpChanges = 8 };

    InteractiveWindowHeader(uint windowNumber, GlobalContext *context, bool noOwnButton,
                            QWidget *parent);
    ~InteractiveWindowHeader() override;

    // CustomHeaderBarInterface
    QWidget *headerWidget() override { return this; }
    QObject *headerObject() override { return this; }
    FocusManager *focusManager() const override;
    void setWindowRecord(const char *wwin, const char *buttons) override;
    bool processButtonState(const char *gknopfsta) override;
    bool processHeaderElement(ZWQobject *package, QString &errMessage) override;
    void setTitleFont(int fontIndex) override;
    void setTitelTexts(QString text, QString tooltip) override;
    void setTitelTooltip(QString tooltip) override;
    QString titelText() const override { return m_titleText; }
    QString titelTooltip() const override;
    int headerFlags() const override { return m_headerFlags; }
    void setWindowIcon(QString iconName) override;
    QString tabName(QString defaultName) const override;
    int windowKind() const override { return m_windowKind; }
    void setHeaderMode(int mode) override;
    void setHeaderOption(bool option) override { m_headerOption = option; }
    void clearHeaderElements() override;
    QSize sizeHint() const override { return m_headerSizeHint; }
    QSize minimumSizeHint() const override { return m_headerMinimumSizeHint; }
    /// The width at which the whole title shows beside the header's buttons.
    int titleFittingWidth() const;
    void updateElementColors() override;
    void recalculateElements() override;
    void setEventSourceType(uchar type) override;

    // SearchControlInterface
    void createSearchField() override;

    // ZWRenderInterface
    int renderElementKind() const override { return m_windowKind; }
    bool renderVariant() const override { return true; }
    bool renderBorder() const override { return false; }
    void renderBorderSides(int &sides) const override { sides = 15; }
    bool renderBackground() const override { return true; }
    bool renderHasFocus() const override { return false; }
    int renderPosition() const override { return 0; }
    void adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const override;

    void buildWindowMenu(bool create);
    void setOwnButtonVisible(bool visible);
    bool isOwnButtonShown() const { return m_ownButtonShown; }
    void addWindowMenuAction(QAction *action);
    void setIcon(const QIcon &icon);
    QIcon headerIcon() const { return m_icon; }
    void setEmbedded(bool embedded);
    bool isEmbedded() const { return m_embedded; }
    void setWindowNumber(uint windowNumber);
    uint windowNumber() const { return m_windowNumber; }
    /// The program whose connection carries the main window's help requests.
    void setAppId(int appId) { m_appId = appId; }
    int appId() const { return m_appId; }
    void updateElementFonts();
    void showSearchField(bool show);
    void showSearchMenu(QPoint pos);
    void showWindowMenu(QPoint pos);
    void sendHelpRequest(uint kind);
    /// The window's suspension: no focus, hover, tooltips or clicks while covered.
    void setFocusSuspended(bool suspended);

    /// The text the title element shows (empty while the header sits in a tab).
    QString shownTitle() const;
    int titleIndex() const { return m_titleIndex; }
    /// Row indexes in ascending order (the title included).
    QList<int> rowIndexes() const;
    GElement *elementAt(int index) const;
    /// The evsub of the button or field at a row index, -1 for the title or an empty index.
    int evsubAt(int index) const;
    /// The button at a row index, null for anything else.
    const GKnopf *buttonAt(int index) const;
    /// Where an element of the row lies, in pixels of the header.
    QRect elementRect(int index) const;
    HeaderFocusWidget *elementWidget() const { return m_elementWidget; }
    FrameFocusManager *frameFocusManager() const { return m_focusManager; }
    FeldManager *feldManager() const { return m_feldManager; }
    GKnopf *ownButton() const { return m_ownButton.get(); }
    GKnopf *maximiseButton() const { return m_maximiseButton.get(); }
    GKnopf *searchButton() const { return m_searchButton.get(); }
    GFeld *searchField() const { return m_searchField.get(); }
    Menu *windowMenu() const;
    Menu *searchMenu() const;
    QAction *screenshotAction() const { return m_screenshotAction; }
    QSizeF elementGap() const { return m_elementGap; }

public slots:
    void processSearchPatternChanged(QString value) override;
    void processSearchSettings(QStringList columns, uint flag, uint nr, QString searchText) override;
    void sectionSelectedForSearch(int section, bool selected);
    /// The window menu's screenshot: the window, cropped by the margin, to the clipboard.
    void processHardcopy();
    void toggleButtonSymbols(uint evsub);
    void processIconUpdate(QString iconName);
    void processModelUpdate(GlobalContext::ContextModelType modelType,
                            GlobalContext::ContextChangeType changeType, QString dataName);
    void processModelUpdate(GlobalContext::ContextModelType modelType,
                            GlobalContext::ContextChangeType changeType);
    void reorderElements();
    void calculateSizeHint();
    /// An event record of a header element: the header's own are handled here, the rest are
    /// passed on to the window as notifyHeaderButtonTriggered.
    void processFeldEvent(bcallTyp event, bool logText, QString idString);
    void processFeldEvent(bcallTyp event, bool logText) { processFeldEvent(event, logText, QString()); }
    void processFeldEvent(bcallTyp event) { processFeldEvent(event, true, QString()); }
    void processSearchAction(QAction *action);
    void processHelp3() { sendHelpRequest(HelpManual); }
    void processHelp4() { sendHelpRequest(HelpTips); }
    void processHelp8() { sendHelpRequest(HelpChanges); }

signals:
    void notifyHeaderButtonTriggered(bcallTyp event);
    void notifyHeaderDoubleClicked();
    void notifyHeaderTextsChanged(uint windowNumber, QString text, QString tooltip);
    void notifyHeaderTextsChanged(uint windowNumber, QString text);
    void notyfyHeaderIconChanged();
    /// Records the header builds complete for the server (help requests, disabled keys).
    void sendEvent(bcallTyp event);
    void searchPatternChanged(QString text);
    void searchModeChanged(SearchInterface::SearchMode mode);
    void searchStateChanged(SearchInterface::SearchState state);
    void searchSectionChanged(int section);
    void searchSectionChanged();
    void searchActionTriggered(int evsub);
    /// The main window's help requests, for the connection of the header's program.
    void sendPackage(bcallTyp sndPak);

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // appId -1: the header's own buttons in the client's design.
    std::unique_ptr<GKnopf> buttonFromRecord(const char *record, int appId = -1) const;
    std::unique_ptr<GKnopf> buildEntryButton(const char *entry, int n) const;
    std::unique_ptr<GKnopf> buildControlButton(quint8 symbol, float rotation, qint32 evsub,
                                               int tooltip, quint8 key) const;
    void buildSearchButton();
    void buildSearchField();
    void placeInRow(int index, GElement *element, int focusPlace);
    void removeFromRow(int index);
    /// The row's button or field with this evsub and record type, or null.
    GElement *rowElement(qint32 evsub, quint8 type) const;
    double elementWidthMm(const GElement *element) const;
    double elementHeightMm(const GElement *element) const;
    void applyTitleText();
    void refreshOwnButtonLook();
    void fillControlEntries(bool withShortcut);
    /// Tooltips of the window controls and the window menu's entries from the text tables.
    void applyControlTexts();
    QString text(int number) const;
    QString longText(int number) const;

    QAction *m_screenshotAction = nullptr;
    QAction *m_manualAction = nullptr;
    QAction *m_tipsAction = nullptr;
    QAction *m_changesAction = nullptr;
    std::unique_ptr<GKnopf> m_ownButton;
    bool m_ownButtonShown = false;
    std::unique_ptr<GKnopf> m_minimiseButton;
    std::unique_ptr<GKnopf> m_maximiseButton;
    std::unique_ptr<GKnopf> m_closeButton;
    std::unique_ptr<GKnopf> m_searchButton;
    std::unique_ptr<GFeld> m_searchField;
    FrameFocusManager *m_focusManager = nullptr;
    bool m_headerOption = false;
    uint m_windowNumber = 0;
    int m_appId = 0;
    uchar m_eventSourceType = 0;
    GlobalContext *m_context = nullptr;
    bool m_noOwnButton = false;
    std::unique_ptr<GText> m_titleElement;
    int m_titleIndex = DefaultTitleIndex;
    QMap<qint32, int> m_elementIndexes;
    // Entry buttons and the server's fields: released when the row is cleared.
    std::vector<std::unique_ptr<GElement>> m_serverElements;
    QString m_iconName;
    QIcon m_icon;
    Menu *m_windowMenu = nullptr;
    QString m_titleText;
    int m_windowKind = 0;
    int m_headerFlags = 0;
    QSize m_headerSizeHint;
    QSize m_headerMinimumSizeHint;
    bool m_embedded = false;
    FeldManager *m_feldManager = nullptr;
    QSizeF m_elementGap;
    QHBoxLayout *m_layout = nullptr;
    HeaderFocusWidget *m_elementWidget = nullptr;
    QMultiMap<QString, GKnopf *> m_iconUsers;
    QPointer<Menu> m_searchMenu;
};
