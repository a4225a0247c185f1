#pragma once

#include <QList>
#include <QString>

class QMenu;
class QWidget;

// What a screen reader and a keyboard user need of each window: a name for
// every control (its caption where it has one, otherwise what it does), the
// tooltip as the description, labels tied to the fields they name, a tab order
// that follows the window's reading order, and pictures that take the focus.
//
// The window is recognised by its class name ("Form1", "FilterForm",
// "FormStats", "Tools", ...) and its controls by their object names; controls a
// window does not have are passed over, so one table serves every version of a
// window. Call it once the window's controls exist.
void MakeAccessible(QWidget *window);

// Tells a screen reader that the text of `label` changed (a label speaks its
// text as its name), so that a count or a state is heard as it changes.
void AnnounceTextChange(QWidget *label);

// Puts `controls` in this order into the tab chain just before `next`: for
// controls made while the window is open (the filter bar's chips).
void PlaceInTabOrderBefore(QWidget *next, const QList<QWidget *> &controls);

// Gives each entry of a menu made while the window is open (a context menu) a
// mnemonic letter of its own, as MakeAccessible does for the window's menus.
void GiveMnemonics(QMenu *menu);

// The name given to the control `objectName` of the window class `windowClass`;
// empty when the table has none (the control then speaks its caption).
QString AccessibleNameFor(const QString &windowClass, const QString &objectName);
