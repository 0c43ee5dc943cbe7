#pragma once

#include <QFrame>
#include <QSharedPointer>

class GlobalContext;
class NetworkAppMeta;
class QLabel;
class StyledButton;
struct bcallTyp;

/// One line of the overview of running programs: number, name, state, a window-menu button
/// and a close button, redrawn whenever the program's shared description changes.
class NetworkAppMetaView : public QFrame
{
    Q_OBJECT

public:
    NetworkAppMetaView(GlobalContext *context, QSharedPointer<NetworkAppMeta> meta, QWidget *parent = nullptr);
    ~NetworkAppMetaView() override;

    QString numberText() const;
    QString nameText() const;
    QString stateText() const;
    bool isWindowMenuEnabled() const;
    StyledButton *closeButton() const { return m_closeButton; }
    /// The font of the number, name and state.
    void setTextFont(const QFont &font);
    QFont textFont() const;
    /// The palette of the line and its texts.
    void setLinePalette(const QPalette &palette);
    StyledButton *windowMenuButton() const { return m_menuButton; }

signals:
    void notifyCloseButtonTriggered(int appId);

public slots:
    void processModelChanges();
    /// The close button (event value 0) asks to end the program, the other opens the window menu.
    void processButtonTriggered(const bcallTyp &event);
    void minimizeView();
    void showView();
    void showViewAtZero();
    void processViewIsEmbeddedInTab(bool value);

private:
    void openWindowMenu();
    void updateMenuButton();
    QString text(int number, bool longText) const;

    GlobalContext *m_context = nullptr;
    QLabel *m_number = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_state = nullptr;
    StyledButton *m_menuButton = nullptr;
    StyledButton *m_closeButton = nullptr;
    bool m_embedded = false;
    QSharedPointer<NetworkAppMeta> m_meta;
};
