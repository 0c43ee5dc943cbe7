/*
 * Declares a button panel that passes requests on and does no drawing in what it declares. Clicks
 * and menu choices leave as signals such as functionTriggered, rotate, mirror, zoom and
 * sizeChanged, and the state of the drawing comes back through the slots for undo, redo, tool and
 * icon size. The icon editor joins signals and slots of the same names on its tool area to the
 * canvas, the zoom panel and the undo stack.
 */
#pragma once

#include "service/globalcontext.h"

#include <QFrame>
#include <QVariant>

class Action;
class Menu;
class PaintSettings;
class QGridLayout;
class QSignalMapper;
class StyledButton;

/// The icon editor's buttons for the image as a whole or a selection: undo, redo, zoom and icon
/// size, select, rotate, mirror, cut, copy and paste.
class FunctionsWidget : public QFrame
{
    Q_OBJECT

public:
    FunctionsWidget(GlobalContext *context, PaintSettings *settings, QWidget *parent = nullptr);
    ~FunctionsWidget() override;

    void retranslate();
    void updateFonts();

    // The accessors hand out the panel's own pointers, which are null as long as the button has
    // not been made.
    StyledButton *undoButton() const { return m_undo; }
    StyledButton *redoButton() const { return m_redo; }
    StyledButton *selectButton() const { return m_select; }
    StyledButton *cutButton() const { return m_cut; }
    StyledButton *copyButton() const { return m_copy; }
    StyledButton *pasteButton() const { return m_paste; }
    StyledButton *zoomButton() const { return m_zoom; }
    StyledButton *rotateButton() const { return m_rotate; }
    StyledButton *mirrorButton() const { return m_mirror; }
    // Each call builds a new list in a fixed order, here plus, minus, custom. Entries are null
    // while the actions do not exist.
    QList<Action *> rotateActions() const { return {m_rotatePlus, m_rotateMinus, m_rotateCustom}; }
    QList<Action *> mirrorActions() const { return {m_mirrorHorizontal, m_mirrorVertical}; }
    QList<Action *> zoomActions() const { return {m_zoomIn, m_zoomOut, m_changeSize}; }
    int iconSize() const { return m_iconSize; }

signals:
    void functionTriggered(int function);
    void functionChanged(int function);
    void rotate(QVariant data);
    void mirror(QVariant data);
    // One signal serves both directions; the flag tells zooming in from zooming out.
    void zoom(bool zoomIn);
    void sizeChanged(int size);

public slots:
    void enableUndo(bool enabled);
    void enableRedo(bool enabled);
    void toolChanged(int tool);
    void setIconSize(int size);

protected slots:
    void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                            const QString &dataName);
    // Because of the two overloads, a connect by member pointer has to pick one with qOverload.
    void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change);

private slots:
    // An icon that arrives after the panel was built replaces the stand-in its menus show; the
    // buttons named by their icon follow by themselves.
    void processIconUpdate(const QString &iconName);
    void processNewFunction(int function);
    void customRotate();
    void zoomIn();
    void zoomOut();
    void changeSize();

private:
    StyledButton *makeButton(const QString &iconName);
    QIcon symbolIcon(uchar symbol, float angle) const;

    // This pointer, m_settings, m_grid and m_mapper have no initial value here, so the constructor
    // must set them before anything reads them.
    GlobalContext *m_context;
    PaintSettings *m_settings; // the window's
    QGridLayout *m_grid;
    // iconSize() returns 0 until a size has been stored here.
    int m_iconSize = 0;
    QSignalMapper *m_mapper;
    StyledButton *m_redo = nullptr;
    StyledButton *m_undo = nullptr;
    StyledButton *m_select = nullptr;
    StyledButton *m_rotate = nullptr;
    Menu *m_rotateMenu = nullptr;
    Action *m_rotatePlus = nullptr;
    Action *m_rotateMinus = nullptr;
    Action *m_rotateCustom = nullptr;
    StyledButton *m_mirror = nullptr;
    Menu *m_mirrorMenu = nullptr;
    Action *m_mirrorHorizontal = nullptr;
    Action *m_mirrorVertical = nullptr;
    StyledButton *m_cut = nullptr;
    StyledButton *m_copy = nullptr;
    StyledButton *m_paste = nullptr;
    StyledButton *m_zoom = nullptr;
    Menu *m_zoomMenu = nullptr;
    Action *m_zoomIn = nullptr;
    Action *m_zoomOut = nullptr;
    Action *m_changeSize = nullptr;
};
