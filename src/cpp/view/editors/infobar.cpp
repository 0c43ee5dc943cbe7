/*
 * Builds a horizontal bar with a search and replace form, a diff area and a status area, and turns
 * what the user does there into signals. It knows no editor: cursor position, view count, messages
 * and selection state are handed in through methods, and searches, replacements and row jumps go
 * out as signals. Clicks on buttons with an id meet in buttonPressed, and the searches it sends
 * use m_findFlags, which is derived from the checked menu options kept in the settings.
 * setSearchVisible switches between the one-row and the two-row form, using the height and the two
 * status widths that applyFont measures. Those widths depend on label texts, so fillTexts has to
 * run before applyFont.
 */
#include "view/editors/infobar.h"

#include "model/colormodel.h"
#include "records/eventrecord.h"
#include "service/globalcontext.h"
#include "view/editors/elidinglabel.h"
#include "view/elements/lineedit.h"
#include "view/elements/styledbutton.h"
#include "view/lists/action.h"
#include "view/lists/menu.h"
#include "view/windows/focusmanager.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// Second argument of every tr and trl lookup made in text().
constexpr int BarEditorTexts = 3;
// Element numbers of the three input fields.
constexpr int BarFindField = 1;
constexpr int BarReplaceField = 2;
// The focus slots take any number other than the find and replace numbers as this field.
constexpr int BarRowField = 3;
// On the search button only while the search is closed; setSearchVisible replaces it with 0 on
// opening.
constexpr int BarSearchShortcut = 44;
constexpr int BarSettingsShortcut = 43;
// Button state for an open search and for an active selection. fillTexts compares against it to
// choose the selection tooltip.
constexpr int BarCheckedState = 2;
constexpr int BarNormalState = 0;
// Used for the two position buttons when there is nothing to go to in their direction.
constexpr int BarDisabledState = 3;

// Settings groups. If a group is missing altogether, the load methods write its defaults first.
const char BarSearchGroup[] = "SEARCHOPT";
const char BarEditorGroup[] = "EDITORSETTINGS";

// Ties a menu option to its settings key. Position i here belongs to m_optionActions.at(i), and
// the loops run to the size of that list, so the table must have an entry for each action.
struct BarSearchOptionKey
{
    // The FindFlag value, which is also the data the action sends when it is used.
    int data;
    // Key below the SEARCHOPT group. loadSearchOptions spells the same keys out when it writes the
    // defaults, so a renamed key must change in both places.
    const char *key;
};
// In the order of the options menu.
constexpr BarSearchOptionKey BarSearchOptionKeys[] = {{InfoBar::FindBackward, "FindBackwards"},
                                                {InfoBar::FindCaseSensitive, "FindCaseSensitively"},
                                                {InfoBar::FindWholeWords, "FindWholeWords"},
                                                {InfoBar::FindPreserveCase, "PreserveCase"}};

} // namespace

// Creates all widgets first, because fillTexts, the load methods and applyFont at the end touch
// nearly all of them without testing for null. A null context is allowed: the texts stay empty, no
// settings are read and no font is applied.
InfoBar::InfoBar(GlobalContext *context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("InfoBar"));
    setAutoFillBackground(true);
    m_layout = new QHBoxLayout(this); // owned by the bar
    m_layout->setContentsMargins(0, 0, 0, 0);

    auto *searchColumn = new QVBoxLayout; // owned by the bar's layout
    searchColumn->setContentsMargins(0, 0, 0, 0);
    // The search button and its close button get id 0 and act through their released signals
    // connected below, not through buttonPressed.
    m_searchButton = makeButton(15, 45, 0);
    m_searchButton->setCheckable(true);
    m_searchButton->setShortcutKey(BarSearchShortcut);
    m_closeSearchButton = makeButton(11, 45, 0);
    m_closeSearchButton->setVisible(false);
    searchColumn->addWidget(m_searchButton);
    searchColumn->addWidget(m_closeSearchButton);
    m_layout->addLayout(searchColumn);

    m_searchGrid = new QGridLayout; // owned by the bar's layout
    m_searchGrid->setContentsMargins(1, 1, 1, 1);
    m_searchGrid->setSpacing(0);
    m_findLabel = new QLabel(this);
    m_findEdit = new LineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("findEdit"));
    m_findEdit->setEvsub(BarFindField);
    m_findEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_backwardButton = makeButton(10, -90, BackwardId);
    m_forwardButton = makeButton(10, 90, ForwardId);
    m_replaceButton = makeCaptionButton(ReplaceId);
    m_replaceAllButton = makeCaptionButton(ReplaceAllId);
    m_replaceLabel = new QLabel(this);
    m_replaceEdit = new LineEdit(this);
    m_replaceEdit->setObjectName(QStringLiteral("replaceEdit"));
    m_replaceEdit->setEvsub(BarReplaceField);
    m_selectionButton = makeCaptionButton(SelectionId);
    // This caption is fixed here; fillTexts renews only the button's tooltip.
    m_selectionButton->setCaption(QStringLiteral("markiert"));
    m_selectionButton->setCheckable(true);
    m_replaceNextButton = makeCaptionButton(ReplaceNextId);
    m_searchGrid->addWidget(m_findLabel, 0, 0);
    m_searchGrid->addWidget(m_findEdit, 0, 1);
    m_searchGrid->addWidget(m_backwardButton, 0, 2);
    m_searchGrid->addWidget(m_forwardButton, 0, 3);
    m_searchGrid->addWidget(m_replaceButton, 0, 4);
    m_searchGrid->addWidget(m_replaceAllButton, 0, 5);
    m_searchGrid->addWidget(m_replaceLabel, 1, 0);
    m_searchGrid->addWidget(m_replaceEdit, 1, 1);
    m_searchGrid->addWidget(m_selectionButton, 1, 2, 1, 2);
    m_searchGrid->addWidget(m_replaceNextButton, 1, 4, 1, 2);
    m_layout->addLayout(m_searchGrid, 1);
    // The form starts closed. Here and in setSearchVisible the widget of each grid item is used
    // untested, so the grid may hold only widgets, no spacers or nested layouts.
    for (int i = 0; i < m_searchGrid->count(); ++i)
        m_searchGrid->itemAt(i)->widget()->setVisible(false);

    // Fills the room the hidden form leaves, which keeps the diff and status areas at the right.
    // It is taken out while the search is open so that the form gets that width.
    m_spacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_layout->addSpacerItem(m_spacer); // the layout owns it while it holds it

    m_diffArea = new QWidget(this);
    auto *diffColumn = new QVBoxLayout(m_diffArea); // owned by the area
    diffColumn->setContentsMargins(0, 0, 0, 0);
    diffColumn->setSpacing(0);
    m_diffLabel = new QLabel(m_diffArea);
    m_diffLabel->setAutoFillBackground(true);
    m_diffLabel->setAlignment(Qt::AlignCenter);
    m_diffLabel->setVisible(false);
    diffColumn->addWidget(m_diffLabel);
    auto *diffRow = new QHBoxLayout; // owned by the column
    diffRow->setContentsMargins(0, 0, 0, 0);
    m_copyAllButton = makeButton(18, 0, CopyAllId);
    m_closeDiffButton = makeButton(11, 45, CloseDiffId);
    m_previousDiffButton = makeButton(1, -90, PreviousDiffId);
    m_nextDiffButton = makeButton(1, 90, NextDiffId);
    // makeButton creates the buttons as children of the bar. They move into the area so that they
    // lie inside its layout, and stay hidden until toggleDiffMode shows them.
    for (StyledButton *button : {m_copyAllButton, m_closeDiffButton, m_previousDiffButton, m_nextDiffButton}) {
        button->setParent(m_diffArea);
        button->setVisible(false);
        diffRow->addWidget(button);
    }
    diffColumn->addLayout(diffRow);
    m_layout->addWidget(m_diffArea);

    m_statusArea = new QWidget(this);
    auto *statusColumn = new QVBoxLayout(m_statusArea); // owned by the area
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(0);
    m_messageLabel = new QLabel(m_statusArea);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setAutoFillBackground(true);
    m_messageLabel->setVisible(false);
    statusColumn->addWidget(m_messageLabel);
    m_statusRow = new QHBoxLayout; // owned by the column
    m_statusRow->setContentsMargins(0, 0, 0, 0);
    // Pushes the row and column display to the right. Like m_spacer, it leaves its layout while
    // the search is open.
    m_statusSpacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_statusRow->addSpacerItem(m_statusSpacer);
    m_rowLabel = new QLabel(m_statusArea);
    m_rowEdit = new LineEdit(m_statusArea);
    m_rowEdit->setObjectName(QStringLiteral("rowEdit"));
    m_rowEdit->setEvsub(BarRowField);
    m_rowEdit->setAlignment(Qt::AlignCenter);
    m_rowEdit->setText(QStringLiteral("1"));
    // A narrow window may squeeze the row below its text; a cut number must not pass for another.
    m_columnLabel = new ElidingLabel(m_statusArea);
    m_lastPosButton = makeButton(10, -90, LastPosId);
    m_nextPosButton = makeButton(10, 90, NextPosId);
    m_settingsButton = makeButton(16, 0, SettingsId);
    m_settingsButton->setShortcutKey(BarSettingsShortcut);
    m_statusRow->addWidget(m_rowLabel);
    m_statusRow->addWidget(m_rowEdit);
    m_statusRow->addWidget(m_columnLabel);
    for (StyledButton *button : {m_lastPosButton, m_nextPosButton, m_settingsButton}) {
        button->setParent(m_statusArea);
        m_statusRow->addWidget(button);
    }
    statusColumn->addLayout(m_statusRow);
    m_layout->addWidget(m_statusArea);

    m_optionsMenu = new Menu(context, this); // child
    // The order fixes each action's index, which is also the index into BarSearchOptionKeys and
    // into the text numbers in fillTexts. A new or moved option has to change in all three.
    for (int data : {int(FindBackward), int(FindCaseSensitive), int(FindWholeWords), int(FindPreserveCase)})
        m_optionActions.append(makeOption(m_optionsMenu, data));
    m_settingsMenu = new Menu(context, this); // child
    m_bracesAction = new Action(m_settingsMenu); // child of the menu
    m_bracesAction->setCheckable(true);
    m_bracesAction->setData(int(GenerateBraces));
    m_settingsMenu->addAction(m_bracesAction);
    connect(m_bracesAction, &Action::sendData, this, &InfoBar::editorSettingChanged);
    m_settingsButton->setMenu(m_settingsMenu);
    m_settingsButton->setMenuOnPress(true);

    m_searchTimer = new QTimer(this); // child
    // Each start() begins the wait anew, so a search follows only when typing has paused for
    // SearchDelay milliseconds.
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(SearchDelay);
    connect(m_searchTimer, &QTimer::timeout, this, &InfoBar::processSearchChanged);
    m_messageTimer = new QTimer(this); // child
    m_messageTimer->setSingleShot(true);
    m_messageTimer->setInterval(MessageTime);
    connect(m_messageTimer, &QTimer::timeout, this, &InfoBar::hideEditorMessage);

    // The button only opens the form; false means that no search starts yet.
    connect(m_searchButton, &QAbstractButton::released, this, [this] { startSearch(false); });
    connect(m_closeSearchButton, &QAbstractButton::released, this, &InfoBar::endSearch);
    connect(m_findEdit, &QLineEdit::returnPressed, this, &InfoBar::initSearch);
    connect(m_replaceEdit, &QLineEdit::returnPressed, this, &InfoBar::initSearchReplace);
    // textEdited comes only from the user's typing. With textChanged, the setText in setFindString
    // would count as typing and start a search.
    connect(m_findEdit, &QLineEdit::textEdited, this, &InfoBar::findStringChanged);
    // Comes on Return and also when the field loses the focus, so leaving the field can send a row
    // jump too.
    connect(m_rowEdit, &QLineEdit::editingFinished, this, &InfoBar::processRowChanged);
    for (LineEdit *field : {m_findEdit, m_replaceEdit, m_rowEdit}) {
        // Queued: the colours and the select-all follow once the focus change is complete.
        connect(field, &LineEdit::gotFocus, this, &InfoBar::lineEditGotFocus, Qt::QueuedConnection);
        connect(field, &LineEdit::lostFocus, this, &InfoBar::lineEditLostFocus);
    }
    // Lets eventFilter see Ctrl+F before the fields handle it.
    m_findEdit->installEventFilter(this);
    m_replaceEdit->installEventFilter(this);

    // Before applyFont, which measures the row label's text and the column prefix set here.
    fillTexts();
    loadSearchOptions();
    loadEditorSettings();
    if (m_context)
        applyFont(m_context->font(-1));
}

// While the search is open, both spacers are outside their layouts and no layout deletes them;
// while it is closed, the layouts do. The indexOf tests tell the two cases apart, so each spacer
// is deleted exactly once.
InfoBar::~InfoBar()
{
    // A field losing the focus while the children go must not reach the bar that is no more.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // Spacers out of the layout belong to the bar.
    if (m_layout->indexOf(m_spacer) < 0)
        delete m_spacer;
    if (m_statusRow->indexOf(m_statusSpacer) < 0)
        delete m_statusSpacer;
}

// Makes a symbol button whose click arrives in buttonPressed with this id. A new id needs a case
// there, and one in button() if it is to be found from outside.
StyledButton *InfoBar::makeButton(quint8 symbol, int angle, int id)
{
    auto *button = new StyledButton(symbol, angle, QString(), id, 0, m_context, -1, this); // child
    connect(button, &StyledButton::sendEvent, this, &InfoBar::buttonPressed);
    return button;
}

// Same wiring as makeButton, but with text instead of a symbol. The caption starts empty and is
// set afterwards, by fillTexts for the replace buttons.
StyledButton *InfoBar::makeCaptionButton(int id)
{
    auto *button = new StyledButton(QString(), QString(), QString(), id, 0, m_context, -1, this); // child
    connect(button, &StyledButton::sendEvent, this, &InfoBar::buttonPressed);
    return button;
}

// The data must be a value from BarSearchOptionKeys, since searchOptionChanged finds the settings
// key by it. Appending the result to m_optionActions is left to the caller.
Action *InfoBar::makeOption(Menu *menu, int data)
{
    auto *action = new Action(menu); // child of the menu
    action->setCheckable(true);
    action->setData(data);
    menu->addAction(action);
    connect(action, &Action::sendData, this, &InfoBar::searchOptionChanged);
    return action;
}

// Returns null for an unlisted id, so callers must test the result. The search button and its
// close button cannot be reached this way.
StyledButton *InfoBar::button(int id) const
{
    switch (id) {
    case ForwardId:
        return m_forwardButton;
    case BackwardId:
        return m_backwardButton;
    case ReplaceId:
        return m_replaceButton;
    case ReplaceNextId:
        return m_replaceNextButton;
    case ReplaceAllId:
        return m_replaceAllButton;
    case CloseDiffId:
        return m_closeDiffButton;
    case PreviousDiffId:
        return m_previousDiffButton;
    case NextDiffId:
        return m_nextDiffButton;
    case CopyAllId:
        return m_copyAllButton;
    case LastPosId:
        return m_lastPosButton;
    case NextPosId:
        return m_nextPosButton;
    case SettingsId:
        return m_settingsButton;
    case SelectionId:
        return m_selectionButton;
    default:
        return nullptr;
    }
}

// Looks up a numbered text, in its long form through trl or its short form through tr. Captions
// use the short form and tooltips as a rule the long one. Without a context the result is empty.
QString InfoBar::text(int number, bool longText) const
{
    if (!m_context)
        return QString();
    return longText ? m_context->trl(number, BarEditorTexts) : m_context->tr(number, BarEditorTexts);
}

// Null without a context; each caller tests for it and then works on the check states alone.
QSettings *InfoBar::settings() const
{
    return m_context ? m_context->getSettings() : nullptr;
}

// ---- buttons and fields ------------------------------------------------------------------------

void InfoBar::buttonPressed(const bcallTyp &buttonEvent)
{
    // The id lies at a byte offset in the event record. Copying it out avoids reading an integer
    // through a pointer that may not be aligned for it.
    qint32 id = 0;
    std::memcpy(&id, buttonEvent.bytes + EventRecord::Element, sizeof id);
    const QString find = m_findEdit->text();
    const QString replacement = m_replaceEdit->text();
    switch (id) {
    case ForwardId:
        emit searchFor(find, false, QString(), m_findFlags);
        break;
    case BackwardId:
        // The direction is added for this one search only; m_findFlags stays as the menu options
        // set it.
        emit searchFor(find, false, QString(), m_findFlags | FindBackward);
        break;
    case ReplaceId:
        // The last argument separates a single replacement from replacing all, which sends true
        // below.
        emit replace(find, replacement, m_findFlags, false);
        break;
    case ReplaceNextId:
        emit replaceSearchNext(find, replacement, m_findFlags);
        break;
    case ReplaceAllId:
        emit replace(find, replacement, m_findFlags, true);
        break;
    case CloseDiffId:
        emit closeDiff();
        break;
    case PreviousDiffId:
        emit nextDiff(false);
        break;
    case NextDiffId:
        emit nextDiff(true);
        break;
    case CopyAllId:
        emit copyAll();
        break;
    case LastPosId:
        emit lastPosClicked();
        break;
    case NextPosId:
        emit nextPosClicked();
        break;
    case SelectionId:
        emit toggleSelectionState();
        break;
    default:
        break;
    }
}

void InfoBar::initSearch()
{
    // Return searches now; the typing's search still due would pass over the hit just found.
    m_searchTimer->stop();
    // The second argument says whether a replacement text comes along; here it does not, so the
    // third is empty.
    emit searchFor(m_findEdit->text(), false, QString(), m_findFlags);
}

// Runs when the typing pause is over. It reads the field now, not at the keystroke, so it searches
// for the latest text.
void InfoBar::processSearchChanged()
{
    emit searchFor(m_findEdit->text(), false, QString(), m_findFlags);
}

// Return in the replace field. This is the only search sent with true and the replacement text.
void InfoBar::initSearchReplace()
{
    emit searchFor(m_findEdit->text(), true, m_replaceEdit->text(), m_findFlags);
}

void InfoBar::findStringChanged(const QString &string)
{
    Q_UNUSED(string)
    m_findTyped = true;
    // Restarts a running wait: three letters typed quickly give three calls here but one search,
    // for the full text.
    m_searchTimer->start();
}

void InfoBar::setFindString(const QString &findString)
{
    // The editor's proposal never overwrites what the person is typing.
    if (m_findTyped) {
        // One proposal is dropped, however many letters were typed. After typing "abc", the first
        // call here only clears the flag and the second one sets its text.
        m_findTyped = false;
        return;
    }
    m_findEdit->setText(findString);
}

// Ctrl+F in either field first asks for a new search start and then moves to the find field. The
// modifiers must be exactly Ctrl, so Ctrl+Shift+F does not count. The key is not consumed: the
// base class returns false and the field still receives it.
bool InfoBar::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_findEdit || watched == m_replaceEdit) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) {
            emit reinitSearch();
            m_findEdit->setFocus(Qt::ShortcutFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InfoBar::processRowChanged()
{
    // An empty or unreadable line is 0: the first line.
    emit rowChanged(m_rowEdit->text().trimmed().toInt());
}

// Works on a copy of the field's palette, so roles other than the two set here, such as the
// highlight colours, are kept.
void InfoBar::lineEditGotFocus(int evsub)
{
    LineEdit *field = evsub == BarFindField ? m_findEdit : evsub == BarReplaceField ? m_replaceEdit : m_rowEdit;
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, m_editBaseColor);
    colours.setColor(QPalette::Text, m_editTextColor);
    field->setPalette(colours);
    field->selectAll();
}

// Sets the same two colours as on getting the focus but leaves the selection alone.
void InfoBar::lineEditLostFocus(int evsub)
{
    LineEdit *field = evsub == BarFindField ? m_findEdit : evsub == BarReplaceField ? m_replaceEdit : m_rowEdit;
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, m_editBaseColor);
    colours.setColor(QPalette::Text, m_editTextColor);
    field->setPalette(colours);
}

// ---- opening and closing the search ------------------------------------------------------------

void InfoBar::startSearch(bool directStart)
{
    // Opens the form before any search. With directStart, the text already in the field is
    // searched for at once.
    setSearchVisible(true);
    if (directStart)
        emit searchFor(m_findEdit->text(), false, QString(), m_findFlags);
}

void InfoBar::endSearch()
{
    // Also sends closeSearch, even if the form was closed already.
    setSearchVisible(false);
}

// May be called again with the same value. Only the spacer moves depend on a real change:
// inserting a spacer that is still in its layout would list it twice, and the layout would delete
// it twice.
void InfoBar::setSearchVisible(bool open)
{
    const bool wasOpen = m_searchOpen;
    m_searchOpen = open;
    for (int i = 0; i < m_searchGrid->count(); ++i)
        m_searchGrid->itemAt(i)->widget()->setVisible(open);
    m_closeSearchButton->setVisible(open);
    if (open) {
        if (!wasOpen) {
            // removeItem does not delete the spacer but hands it back to the bar, which puts it in
            // again on closing or deletes it in the destructor.
            m_layout->removeItem(m_spacer);
            m_statusRow->removeItem(m_statusSpacer);
        }
        m_searchButton->setMenu(m_optionsMenu);
        m_searchButton->setMenuOnPress(true);
        m_searchButton->setShortcutKey(0);
        m_searchButton->setToolTipText(m_searchTipOpen);
        m_searchButton->setButtonState(BarCheckedState);
        m_findEdit->setFocus(Qt::OtherFocusReason);
        m_findEdit->selectAll();
        // Room for the two grid rows, find above replace.
        setMinimumHeight(2 * m_barHeight);
        // Fixed, so the form gets all remaining width. The lower bound keeps a negative size from
        // Qt, which does not accept one.
        m_statusArea->setFixedWidth(qMax(0, m_narrowStatusWidth));
        // The row field and the two position buttons stay; the rest of the row makes way for the
        // form.
        m_rowLabel->setVisible(false);
        m_columnLabel->setVisible(false);
        m_settingsButton->setVisible(false);
        // The bar does not track the selection itself; the button's look is set from outside
        // through setSelectionState.
        emit requestSelectionState();
        return;
    }
    if (wasOpen) {
        // Index 1 is right after the search column. The hidden grid then follows the spacer,
        // whereas the constructor put it before; hidden widgets take no room, so the bar looks the
        // same.
        m_layout->insertSpacerItem(1, m_spacer);
        m_statusRow->insertSpacerItem(0, m_statusSpacer);
    }
    m_searchButton->setMenu(nullptr);
    m_searchButton->setShortcutKey(BarSearchShortcut);
    m_searchButton->setToolTipText(m_searchTipClosed);
    m_searchButton->setButtonState(BarNormalState);
    setMinimumHeight(m_barHeight);
    m_rowLabel->setVisible(true);
    m_columnLabel->setVisible(true);
    m_settingsButton->setVisible(true);
    // After the status spacer is back in its row, because this resizes the spacer and has the row
    // laid out again.
    setWideStatus();
    // Sent last, when the bar already has its closed form.
    emit closeSearch();
}

void InfoBar::setWideStatus()
{
    // The area keeps its wide width while the numbers in it change, but a narrow window beside
    // another may take it down to what its row shows rather than lose the bar's right end.
    const int width = qMax(0, m_wideStatusWidth);
    // The spacer alone asks for the full width, so the area's size hint does not depend on how
    // long the numbers are; the maximum below cuts the sum back to width.
    m_statusSpacer->changeSize(width, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Lifts the lower limit that setFixedWidth or a fitted message has left; otherwise the area
    // could not shrink.
    m_statusArea->setMinimumWidth(0);
    m_statusArea->setMaximumWidth(width);
    // A spacer's changed size takes effect only once its layout is invalidated.
    m_statusRow->invalidate();
}

void InfoBar::setSelectionState(bool selectionIsActive)
{
    // Text 235 serves both states: its long form while a selection is active, its short form
    // otherwise. fillTexts makes the same choice from the button's state.
    m_selectionButton->setToolTipText(text(235, selectionIsActive));
    m_selectionButton->setButtonState(selectionIsActive ? BarCheckedState : BarNormalState);
}

// ---- options and settings ----------------------------------------------------------------------

void InfoBar::searchOptionChanged(const QVariant &option)
{
    const int data = option.toInt();
    for (int i = 0; i < m_optionActions.size(); ++i) {
        if (BarSearchOptionKeys[i].data != data)
            continue;
        // Stores the action's present check state, so the action must have toggled before it sends
        // its data. The value is written before the signal, so a receiver that reads the settings
        // finds the new one.
        if (QSettings *store = settings())
            store->setValue(QLatin1String(BarSearchGroup) + QLatin1Char('/') + QLatin1String(BarSearchOptionKeys[i].key),
                            m_optionActions.at(i)->isChecked());
    }
    emit searchOptionsChanged();
    rebuildFindFlags();
}

void InfoBar::rebuildFindFlags()
{
    // Starts from no flags, so an unchecked option drops out. With backward and whole words
    // checked, the result is FindBackward | FindWholeWords.
    FindFlags flags;
    for (int i = 0; i < m_optionActions.size(); ++i) {
        if (m_optionActions.at(i)->isChecked())
            flags |= FindFlag(BarSearchOptionKeys[i].data);
    }
    m_findFlags = flags;
}

void InfoBar::loadSearchOptions()
{
    if (QSettings *store = settings()) {
        // childGroups lists the groups below the current one, so no group may be open here. The
        // defaults are written only if the whole group is missing; a single missing key reads as
        // false.
        if (!store->childGroups().contains(QLatin1String(BarSearchGroup))) {
            store->beginGroup(QLatin1String(BarSearchGroup));
            store->setValue(QStringLiteral("FindBackwards"), false);
            store->setValue(QStringLiteral("FindWholeWords"), false);
            store->setValue(QStringLiteral("FindCaseSensitively"), false);
            store->setValue(QStringLiteral("PreserveCase"), false);
            store->endGroup();
            store->sync();
        }
        for (int i = 0; i < m_optionActions.size(); ++i)
            m_optionActions.at(i)->setChecked(
                store->value(QLatin1String(BarSearchGroup) + QLatin1Char('/') + QLatin1String(BarSearchOptionKeys[i].key))
                    .toBool());
    }
    rebuildFindFlags();
}

void InfoBar::editorSettingChanged(const QVariant &setting)
{
    // Only the braces setting is stored, but the signal goes out for any data.
    if (setting.toInt() == GenerateBraces) {
        if (QSettings *store = settings())
            store->setValue(QLatin1String(BarEditorGroup) + QStringLiteral("/GenerateBraces"), m_bracesAction->isChecked());
    }
    emit editorSettingsChanged();
}

// Returns the settings as a flag value, GenerateBraces or 0. A missing group is created with
// braces on, unlike the search options, which start off. Without settings the action's present
// check state decides.
int InfoBar::loadEditorSettings()
{
    if (QSettings *store = settings()) {
        if (!store->childGroups().contains(QLatin1String(BarEditorGroup))) {
            store->setValue(QLatin1String(BarEditorGroup) + QStringLiteral("/GenerateBraces"), true);
            store->sync();
        }
        m_bracesAction->setChecked(store->value(QLatin1String(BarEditorGroup) + QStringLiteral("/GenerateBraces")).toBool());
    }
    return m_bracesAction->isChecked() ? GenerateBraces : 0;
}

// ---- cursor, history, messages -----------------------------------------------------------------

void InfoBar::setCursorPosition(const QPoint &pos, int absPos)
{
    // x holds the row and y the column. For (12, 5) and 340, the row field shows 12 and the label
    // the column prefix with "5 / Abs= 340". The values are kept so that fillTexts can write the
    // label again with a new prefix. Setting the row text does not emit editingFinished, so no row
    // jump follows.
    m_lastPosition = pos;
    m_lastAbsolute = absPos;
    m_rowEdit->setText(QString::number(pos.x()));
    m_columnLabel->setText(QStringLiteral(", ") + m_columnPrefix + QLatin1Char(' ') + QString::number(pos.y())
                           + QStringLiteral(" / Abs= ") + QString::number(absPos));
}

void InfoBar::setMaximumBlockCount(int count)
{
    // Room for one digit more than the highest row number needs: 1500 rows have 4 digits, giving
    // five digit widths plus two of "i" as margin. A count below 1 is treated as 1.
    const int digits = QString::number(qMax(1, count)).size();
    m_rowEdit->setMaximumWidth(m_rowEdit->fontMetrics().horizontalAdvance(QLatin1Char('1')) * (digits + 1)
                               + 2 * m_rowEdit->fontMetrics().horizontalAdvance(QLatin1Char('i')));
}

void InfoBar::setButtonStateIfChanged(StyledButton *button, int state)
{
    // A button already in the wanted state is left untouched, so repeated cursor updates do not
    // set it again.
    if (int(button->state()) != state)
        button->setButtonState(state);
}

void InfoBar::cursorStackChanged(bool lastPosEnabled, bool nextPosEnabled)
{
    setButtonStateIfChanged(m_lastPosButton, lastPosEnabled ? BarNormalState : BarDisabledState);
    setButtonStateIfChanged(m_nextPosButton, nextPosEnabled ? BarNormalState : BarDisabledState);
}

void InfoBar::showEditorMessage(const InteractionModel &issue)
{
    // The head of the queue is the message on show. Only a message that finds the queue empty is
    // shown at once; later ones wait for hideEditorMessage. Three messages in a row thus appear
    // one after another, each for MessageTime.
    m_messageQueue.append(issue.getText());
    if (m_messageQueue.size() != 1)
        return;
    m_messageLabel->setText(m_messageQueue.first());
    fitMessageLabel();
    m_messageLabel->setVisible(true);
    m_messageTimer->start();
}

// Widens the label and, if need be, the status area to the text plus a margin. With a maximum of
// 300 and 420 needed, both limits become 420; with 200 needed, the maximum stays 300 and the
// minimum becomes 200. The maximum must be raised first, since the minimum is capped by it.
// restoreStatusWidth undoes this.
void InfoBar::fitMessageLabel()
{
    const QFontMetrics metrics = m_messageLabel->fontMetrics();
    const int needed = metrics.horizontalAdvance(m_messageLabel->text())
        + 2 * metrics.horizontalAdvance(QLatin1Char('i'));
    m_messageLabel->setMinimumWidth(needed);
    // The status area is as wide as its numbers; a longer message widens it while it is shown,
    // or the centred text would lose both its ends.
    if (m_statusArea->maximumWidth() < needed)
        m_statusArea->setMaximumWidth(needed);
    m_statusArea->setMinimumWidth(std::min(needed, m_statusArea->maximumWidth()));
}

void InfoBar::restoreStatusWidth()
{
    // Returns to the width of the present form, since the search may have been opened or closed
    // while the message was on show.
    if (m_searchOpen)
        m_statusArea->setFixedWidth(qMax(0, m_narrowStatusWidth));
    else
        setWideStatus();
}

void InfoBar::hideEditorMessage()
{
    // Removes the message whose time is up; what is then at the head comes next.
    if (!m_messageQueue.isEmpty())
        m_messageQueue.removeFirst();
    // Before the next message is fitted, so a short one does not keep the width of a long one
    // before it.
    restoreStatusWidth();
    if (!m_messageQueue.isEmpty()) {
        m_messageLabel->setText(m_messageQueue.first());
        fitMessageLabel();
        m_messageTimer->start();
        return;
    }
    // With fewer than two views there is nothing to fall back on and the label goes; otherwise it
    // stays and shows the view count again.
    if (m_viewCount < 2) {
        m_messageLabel->setVisible(false);
        return;
    }
    showViewCountText();
}

// For two views the label reads text 26 followed by " (anz= 2)". The tooltip uses the long form
// and adds the edit name if there is one.
void InfoBar::showViewCountText()
{
    const QString count = QString::number(m_viewCount);
    m_messageLabel->setText(text(26, false) + QStringLiteral(" (anz= ") + count + QLatin1Char(')'));
    QString tip = text(26, true) + QStringLiteral("(anz= ") + count + QLatin1Char(')');
    if (!m_editName.isEmpty())
        tip += QStringLiteral(", ") + m_editName;
    m_messageLabel->setToolTip(tip);
    fitMessageLabel();
}

void InfoBar::setViewCount(bool shared, int count)
{
    // A message being shown keeps the label until its time is up.
    if (m_messageQueue.isEmpty())
        m_messageLabel->setVisible(shared && count > 1);
    // Tested only after the visibility is set, because shared can change while the count stays the
    // same.
    if (count == m_viewCount)
        return;
    // Stored even while a message is on show; hideEditorMessage then brings up the new count.
    m_viewCount = count;
    if (m_messageQueue.isEmpty())
        showViewCountText();
    update();
}

void InfoBar::setEditName(const QString &name)
{
    // Builds the same tooltip as showViewCountText without touching the label's text. An empty
    // name is stored, but the tooltip changes only when the count text is next written.
    m_editName = name;
    if (!name.isEmpty())
        m_messageLabel->setToolTip(text(26, true) + QStringLiteral("(anz= ") + QString::number(m_viewCount)
                                   + QStringLiteral("), ") + name);
}

// ---- diff area ---------------------------------------------------------------------------------

void InfoBar::toggleDiffMode()
{
    // Flips the state rather than setting it, so callers must call once on entering and once on
    // leaving.
    m_diffShown = !m_diffShown;
    for (StyledButton *button : {m_copyAllButton, m_closeDiffButton, m_previousDiffButton, m_nextDiffButton})
        button->setVisible(m_diffShown);
    // Leaving the diff mode also takes down the autosave hint.
    if (!m_diffShown && m_autosaveHintShown) {
        m_autosaveHintShown = false;
        m_diffLabel->setVisible(false);
    }
}

void InfoBar::showAutosaveHint()
{
    // Shows the label whether or not the diff mode is on. The flag lets toggleDiffMode hide it
    // again on leaving that mode.
    m_autosaveHintShown = true;
    m_diffLabel->setVisible(true);
}

// ---- texts, font, colours, focus ---------------------------------------------------------------

void InfoBar::fillTexts()
{
    // Both tooltips are kept because setSearchVisible swaps them without looking them up again.
    m_searchTipClosed = text(3, true);
    m_searchTipOpen = text(20, true);
    m_searchButton->setToolTipText(m_searchOpen ? m_searchTipOpen : m_searchTipClosed);
    m_closeSearchButton->setToolTipText(text(19, true));
    m_rowLabel->setText(text(1, false));
    m_rowEdit->setToolTip(text(1, true));
    // Must be set before setCursorPosition at the end, which builds the column label with it.
    m_columnPrefix = text(2, false);
    m_findLabel->setText(text(4, false));
    m_findLabel->setToolTip(text(4, true));
    m_findEdit->setToolTip(text(5, true));
    m_replaceLabel->setText(text(6, false));
    m_replaceLabel->setToolTip(text(6, true));
    m_replaceEdit->setToolTip(text(6, true));
    m_selectionButton->setToolTipText(text(235, int(m_selectionButton->state()) == BarCheckedState));
    m_backwardButton->setToolTipText(text(8, true));
    m_forwardButton->setToolTipText(text(7, true));
    const struct
    {
        StyledButton *button;
        int number;
    } captions[] = {{m_replaceButton, 9}, {m_replaceNextButton, 10}, {m_replaceAllButton, 11}};
    for (const auto &caption : captions) {
        caption.button->setCaption(text(caption.number, false));
        caption.button->setToolTipText(text(caption.number, true));
    }
    // One text number per option, in the order of m_optionActions.
    const int optionTexts[] = {12, 13, 14, 25};
    for (int i = 0; i < m_optionActions.size(); ++i) {
        m_optionActions.at(i)->setText(text(optionTexts[i], false));
        m_optionActions.at(i)->setToolTip(text(optionTexts[i], true));
    }
    m_copyAllButton->setToolTipText(text(15, true));
    m_closeDiffButton->setToolTipText(text(16, true));
    m_previousDiffButton->setToolTipText(text(17, true));
    m_nextDiffButton->setToolTipText(text(18, true));
    m_diffLabel->setText(text(21, false));
    m_diffLabel->setToolTip(text(21, true));
    m_lastPosButton->setToolTipText(text(23, true));
    m_nextPosButton->setToolTipText(text(24, true));
    m_settingsButton->setToolTipText(text(232, true));
    m_settingsMenu->setTitle(text(232, false));
    m_settingsMenu->setToolTip(text(232, true));
    m_bracesAction->setText(text(233, false));
    m_bracesAction->setToolTip(text(233, true));
    showViewCountText();
    // Writes the last known position again, now with the new prefix.
    setCursorPosition(m_lastPosition, m_lastAbsolute);
}

// Derives all sizes from the font, so it must run again after a font change, and after new texts
// if the widths are to follow them. With a text height of 16 and an "i" 3 wide, h is 16 + 4 * 3 =
// 28, the labels are at least 25 high and the grid spacing is 1.
void InfoBar::applyFont(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int i = metrics.horizontalAdvance(QLatin1Char('i'));
    const int z = metrics.horizontalAdvance(QLatin1Char('0'));
    m_searchGrid->setSpacing(i / 2);
    // Before the size hints of the position buttons are read below, as these may depend on the
    // font.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_findLabel, m_replaceLabel, m_rowLabel, m_columnLabel,
                                                            m_findEdit, m_replaceEdit, m_rowEdit, m_lastPosButton,
                                                            m_nextPosButton})
        widget->setFont(font);
    const int h = metrics.height() + 4 * i;
    m_findEdit->setFixedHeight(h);
    m_replaceEdit->setFixedHeight(h);
    // The height of one row; setSearchVisible doubles it for the open form.
    m_barHeight = h;
    m_diffLabel->setFont(font);
    m_diffLabel->setMinimumHeight(h - i);
    m_messageLabel->setFont(font);
    m_messageLabel->setMinimumHeight(h - i);
    m_messageLabel->setMinimumWidth(metrics.horizontalAdvance(m_messageLabel->text()) + 2 * i);
    m_rowEdit->setFixedWidth(8 * z);
    // The row field's own 8z come on top of the 7z: the area's fixed width would cut the field.
    m_narrowStatusWidth = m_lastPosButton->sizeHint().width() + m_nextPosButton->sizeHint().width()
                          + metrics.horizontalAdvance(m_rowLabel->text()) + 8 * z + 7 * z;
    // Adds the column text, one and a half settings buttons and room for 14 digits to the narrow
    // width. With a text of 70, a narrow width of 190, a button of 24 and digits of 8, that is 70
    // + 190 + 36 + 112 = 408.
    m_wideStatusWidth = int(metrics.horizontalAdvance(m_columnPrefix + QStringLiteral(",  / Abs= "))
                            + m_narrowStatusWidth + 1.5 * m_settingsButton->sizeHint().width() + 14 * z);
    // Applies the new widths at once, in whichever form the bar is now.
    if (m_searchOpen)
        m_statusArea->setFixedWidth(m_narrowStatusWidth);
    else
        setWideStatus();
    setMinimumHeight(m_searchOpen ? 2 * m_barHeight : m_barHeight);
}

void InfoBar::applyPalette(const QPalette &palette, ColorModel &colours)
{
    for (QWidget *widget :
         std::initializer_list<QWidget *>{this, m_rowLabel, m_columnLabel, m_findLabel, m_replaceLabel})
        widget->setPalette(palette);
    for (StyledButton *button : {m_searchButton, m_closeSearchButton, m_backwardButton, m_forwardButton,
                                 m_settingsButton})
        button->updateColors();
    // Kept for the focus slots, which set them on a field again whenever it gains or loses the
    // focus.
    m_editBaseColor = colours.color(-55);
    m_editTextColor = colours.color(-60);
    // Starts from the label's own palette, so only the two roles set here change.
    QPalette diff = m_diffLabel->palette();
    diff.setColor(QPalette::Window, colours.color(-53));
    diff.setColor(QPalette::WindowText, colours.color(-54));
    m_diffLabel->setPalette(diff);
    for (LineEdit *field : {m_findEdit, m_replaceEdit, m_rowEdit}) {
        QPalette fieldColours = field->palette();
        fieldColours.setColor(QPalette::Base, m_editBaseColor);
        fieldColours.setColor(QPalette::Text, m_editTextColor);
        // Selected text takes the diff label's two colours the other way round: its text colour as
        // background and its background as text.
        fieldColours.setColor(QPalette::Highlight, colours.color(-54));
        fieldColours.setColor(QPalette::HighlightedText, colours.color(-53));
        field->setPalette(fieldColours);
    }
    QPalette message = m_messageLabel->palette();
    message.setColor(QPalette::Window, colours.color(-106));
    message.setColor(QPalette::WindowText, colours.color(-105));
    m_messageLabel->setPalette(message);
}

// Registers only the search, position and settings buttons; those of the search form and the diff
// area are left out. A null manager is ignored.
void InfoBar::addButtonsToFocusManager(FocusManager *manager)
{
    if (!manager)
        return;
    for (StyledButton *button : {m_searchButton, m_lastPosButton, m_nextPosButton, m_settingsButton})
        manager->addElement(button);
}
