#pragma once

#include "crossref/U_tree.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QString>
#include <QStringList>
#include <memory>

// Proxy settings of the FTP connection as stored in PARAMETR.
struct TProxy {
    int useProxy = 0;
    QString server;
    QString port;
    QString user;
    QString password;
    QString type;
};

// The data module: the catalogue connection, the shared queries, the customer's parameters and the lists
// and trees that windows copy. Lives on the user-interface thread for the whole run; knows no window.
class TF_DM {
public:
    // Opens DB/DataBase.db of the home folder. A connection failure is reported with "Ошибка подключения БД!"
    // and construction then fails with db::Error when the parameters cannot be read.
    explicit TF_DM(const QString& homeFolder);
    ~TF_DM();
    TF_DM(const TF_DM&) = delete;
    TF_DM& operator=(const TF_DM&) = delete;

    QString homeFolder() const { return m_home; }

    void LoadParams();
    void LoadProxy();
    void FillCombo(db::Query& query, QStringList& combo);
    void FillProducers(TreeNodes& tree);
    void RefreshTrees();
    void RefreshCombos();

    db::Connection DB;
    std::unique_ptr<db::Query> ADOTemp;
    std::unique_ptr<db::Command> ADOCTemp;
    std::unique_ptr<db::Query> ods2;
    std::unique_ptr<db::Query> ods3;
    std::unique_ptr<db::Query> Q_OST;
    std::unique_ptr<db::Query> Q_GrDisc;
    std::unique_ptr<db::Query> Q_Prod;
    std::unique_ptr<db::Query> Q_PriceList;

    // Lists and trees that dialogs and windows copy.
    QStringList ProducerList;
    QStringList DiscGroupList;
    QStringList RemainsList;
    TreeNodes CategoryTree;
    TreeNodes ProducerTree;
    TreeNodes ProducerCategoryTree;
    TreeNodes EditorCategoryTree;

    QString CustomerFileStem;
    QString CustomerCode;
    QString CustomerCodeVersion;
    QString BranchCode;
    QString BranchName;
    QString DataVersion;
    TProxy Proxy;

    bool ListsDirty = true;

    static QString priceListSql();

private:
    void fillCategoryTree(TreeNodes& tree);
    QString m_home;
};
