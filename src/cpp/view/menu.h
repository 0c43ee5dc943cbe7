#pragma once

#include <QMenu>

class QFont;

// The client's popup menu.
class Menu : public QMenu
{
    Q_OBJECT

public:
    explicit Menu(QWidget *parent = nullptr);
    ~Menu() override;

    // Sets the font of the menu and widens it to its entries in that font.
    void setMenuFont(const QFont &font);
};
