// "Resolve all host address": the names of every From and To address of the list, in
// two columns of their own that show once it runs.
#include "form1.h"

#include "logtablemodel.h"
#include "resolveall.h"

#include <QHeaderView>
#include <QTableView>

void Form1::ResAddressSubMenu_Click()
{
    if (resolveAll_)
        return; // one run at a time; its progress window is open
    ShowHostNameColumns();
    resolveAll_ = new ResolveAll(DistinctAddresses(session_->table()), hostNames_, this);
    connect(resolveAll_, &ResolveAll::namesChanged, model_, &LogTableModel::hostNamesChanged);
    connect(resolveAll_, &ResolveAll::finished, resolveAll_, &QObject::deleteLater);
    resolveAll_->Start();
}

void Form1::ShowHostNameColumns()
{
    for (int column : {ColFromName, ColToName})
        ListView1->setColumnHidden(column, false);
    // The name columns can be searched once they are there.
    searchBar_->AddHostNameColumns();
}
