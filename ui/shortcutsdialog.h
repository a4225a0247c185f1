#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QMenuBar;

// One command of the menu bar that has keys: "Options > Follow", "Ctrl+Shift+F".
struct ShortcutEntry {
    QString command;
    QString keys; // several bindings joined by ", "
};

// The commands of `bar` that have keys, menu by menu, in menu order; read
// from the menus themselves, so the list is never out of date.
QList<ShortcutEntry> MenuShortcuts(const QMenuBar *bar);

// View > Keyboard Shortcuts: the list above in a table.
class ShortcutsDialog : public QDialog {
    Q_OBJECT

public:
    explicit ShortcutsDialog(const QMenuBar *bar, QWidget *parent = nullptr);
};
