#pragma once

#include "records/bcalltyp.h"
#include "utilitys/interactionmodel.h"

#include <QColor>
#include <QPoint>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class Action;
class FocusManager;
class GlobalContext;
class LineEdit;
class Menu;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QSettings;
class QSpacerItem;
class QTimer;
class QVBoxLayout;
class StyledButton;
class ColorModel;

/// The strip below the text of an editor window. At rest it shows a search button, the cursor's
/// line (an input field) and column, the cursor-history buttons and the editor settings; above
/// them a label shows the editor's messages one after another and how many windows show the
/// same file. Opening the search turns its left part into find and replace fields with their
/// buttons; while the window compares texts a second area offers the comparison's buttons. The
/// bar never touches the text: it emits what the window connects to the editor, and it keeps the
/// search options and the editor setting in the settings file.
class InfoBar : public QWidget
{
    Q_OBJECT

public:
    /// Options of a search or replacement.
    enum FindFlag { FindBackward = 1, FindWholeWords = 2, FindCaseSensitive = 4, FindPreserveCase = 8 };
    Q_DECLARE_FLAGS(FindFlags, FindFlag)

    /// Flags of the editor settings.
    enum EditorSetting { GenerateBraces = 1 };

    /// Ids of the bar's buttons in their press events.
    enum ButtonId {
        ForwardId = 1,
        BackwardId = 2,
        ReplaceId = 3,
        ReplaceNextId = 4,
        ReplaceAllId = 5,
        CloseDiffId = 6,
        PreviousDiffId = 7,
        NextDiffId = 8,
        CopyAllId = 9,
        LastPosId = 10,
        NextPosId = 11,
        SettingsId = 12,
        SelectionId = 13
    };

    static constexpr int SearchDelay = 500;
    static constexpr int MessageTime = 1500;

    InfoBar(GlobalContext *context, QWidget *parent = nullptr);
    ~InfoBar() override;

    void loadSearchOptions();
    /// The editor settings as flags (GenerateBraces).
    int loadEditorSettings();
    void setViewCount(bool shared, int count);
    void setEditName(const QString &name);
    void showAutosaveHint();
    void applyFont(const QFont &font);
    void applyPalette(const QPalette &palette, ColorModel &colours);
    void addButtonsToFocusManager(FocusManager *manager);

    FindFlags findFlags() const { return m_findFlags; }
    bool isSearchOpen() const { return m_searchOpen; }
    bool isDiffShown() const { return m_diffShown; }
    bool isAutosaveHintShown() const { return m_autosaveHintShown; }
    int viewCount() const { return m_viewCount; }
    QStringList messageQueue() const { return m_messageQueue; }
    int barHeight() const { return m_barHeight; }

    LineEdit *findEdit() const { return m_findEdit; }
    LineEdit *replaceEdit() const { return m_replaceEdit; }
    LineEdit *rowEdit() const { return m_rowEdit; }
    QLabel *columnLabel() const { return m_columnLabel; }
    QLabel *messageLabel() const { return m_messageLabel; }
    QLabel *diffLabel() const { return m_diffLabel; }
    StyledButton *button(int id) const;
    StyledButton *searchButton() const { return m_searchButton; }
    StyledButton *closeSearchButton() const { return m_closeSearchButton; }
    Menu *optionsMenu() const { return m_optionsMenu; }
    Menu *settingsMenu() const { return m_settingsMenu; }
    QList<Action *> optionActions() const { return m_optionActions; }
    Action *bracesAction() const { return m_bracesAction; }

signals:
    void rowChanged(int newRow);
    void reinitSearch();
    void searchFor(const QString &findString, bool replace, const QString &newString, InfoBar::FindFlags flags);
    void replace(const QString &findString, const QString &newString, InfoBar::FindFlags flags, bool all);
    void replaceSearchNext(const QString &findString, const QString &newString, InfoBar::FindFlags flags);
    void sendFindString(const QString &findString);
    void closeSearch();
    void closeDiff();
    void copyAll();
    void nextDiff(bool next);
    void lastPosClicked();
    void nextPosClicked();
    void searchOptionsChanged();
    void editorSettingsChanged();
    void requestSelectionState();
    void toggleSelectionState();

public slots:
    void setCursorPosition(const QPoint &pos, int absPos);
    void setMaximumBlockCount(int count);
    void startSearch(bool directStart = false);
    void endSearch();
    void setFindString(const QString &findString);
    void toggleDiffMode();
    void fillTexts();
    void cursorStackChanged(bool lastPosEnabled, bool nextPosEnabled);
    void showEditorMessage(const InteractionModel &issue);
    void setSelectionState(bool selectionIsActive);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void processRowChanged();
    void initSearch();
    void processSearchChanged();
    void initSearchReplace();
    void buttonPressed(const bcallTyp &buttonEvent);
    void findStringChanged(const QString &string);
    void searchOptionChanged(const QVariant &option);
    void editorSettingChanged(const QVariant &setting);
    void hideEditorMessage();
    void lineEditGotFocus(int evsub);
    void lineEditLostFocus(int evsub);

private:
    StyledButton *makeButton(quint8 symbol, int angle, int id);
    StyledButton *makeCaptionButton(int id);
    Action *makeOption(Menu *menu, int data);
    void setSearchVisible(bool open);
    void setWideStatus();
    void rebuildFindFlags();
    void showViewCountText();
    // The message label as wide as its text, its area widened for it.
    void fitMessageLabel();
    void restoreStatusWidth();
    QString text(int number, bool longText) const;
    void setButtonStateIfChanged(StyledButton *button, int state);
    QSettings *settings() const;

    GlobalContext *m_context; // not owned
    QHBoxLayout *m_layout = nullptr; // owned by the bar
    StyledButton *m_searchButton = nullptr; // children of the bar from here on
    StyledButton *m_closeSearchButton = nullptr;
    QGridLayout *m_searchGrid = nullptr;
    QLabel *m_findLabel = nullptr;
    LineEdit *m_findEdit = nullptr;
    StyledButton *m_backwardButton = nullptr;
    StyledButton *m_forwardButton = nullptr;
    StyledButton *m_replaceButton = nullptr;
    StyledButton *m_replaceAllButton = nullptr;
    QLabel *m_replaceLabel = nullptr;
    LineEdit *m_replaceEdit = nullptr;
    StyledButton *m_selectionButton = nullptr;
    StyledButton *m_replaceNextButton = nullptr;
    QSpacerItem *m_spacer = nullptr; // owned by the layout while in it
    QWidget *m_diffArea = nullptr;
    QLabel *m_diffLabel = nullptr;
    StyledButton *m_copyAllButton = nullptr;
    StyledButton *m_closeDiffButton = nullptr;
    StyledButton *m_previousDiffButton = nullptr;
    StyledButton *m_nextDiffButton = nullptr;
    QWidget *m_statusArea = nullptr;
    QHBoxLayout *m_statusRow = nullptr;
    QSpacerItem *m_statusSpacer = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_rowLabel = nullptr;
    LineEdit *m_rowEdit = nullptr;
    QLabel *m_columnLabel = nullptr;
    StyledButton *m_lastPosButton = nullptr;
    StyledButton *m_nextPosButton = nullptr;
    StyledButton *m_settingsButton = nullptr;
    Menu *m_optionsMenu = nullptr;
    Menu *m_settingsMenu = nullptr;
    QList<Action *> m_optionActions; // backwards, case, words, preserve case
    Action *m_bracesAction = nullptr;
    FindFlags m_findFlags;
    bool m_findTyped = true;
    bool m_searchOpen = false;
    bool m_diffShown = false;
    bool m_autosaveHintShown = false;
    int m_viewCount = 0;
    QString m_editName;
    QString m_columnPrefix;
    QString m_searchTipClosed;
    QString m_searchTipOpen;
    QStringList m_messageQueue;
    QTimer *m_searchTimer = nullptr;
    QTimer *m_messageTimer = nullptr;
    int m_barHeight = 0;
    int m_narrowStatusWidth = 0;
    int m_wideStatusWidth = 0;
    QColor m_editBaseColor;
    QColor m_editTextColor;
    QPoint m_lastPosition{1, 1};
    int m_lastAbsolute = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(InfoBar::FindFlags)
Q_DECLARE_METATYPE(InfoBar::FindFlags)
