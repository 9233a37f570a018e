#pragma once

#include "catalogue/CategoryTree.h"
#include "catalogue/NumberOrder.h"
#include "platform/db/Connection.h"
#include "platform/db/NumberIndex.h"
#include "platform/db/Query.h"

#include <QString>
#include <QStringList>
#include <memory>

// proxy settings of the FTP connection as stored in PARAMETR.
struct ProxySettings {
    int useProxy = 0;
    QString server;
    QString port;
    QString user;
    QString password;
    QString type;
};

// The data module: the catalogue connection, the shared queries, the customer's parameters and the lists
// and trees that windows copy. Lives on the user-interface thread for the whole run; knows no window.
class Catalogue {
public:
    // Opens connection/DataBase.db of the home folder. A connection failure is reported with "Ошибка
    // подключения БД!" and construction then fails with db::Error when the parameters cannot be read.
    // A catalogue of an older version is upgraded first; upgradeProgress hears how far that got.
    explicit Catalogue(const QString& homeFolder, const db::ProgressCallback& upgradeProgress = {});
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    QString homeFolder() const { return m_home; }

    void loadParameters();
    void loadProxySettings();
    void fillList(db::Query& query, QStringList& combo);
    void fillProducers(TreeNodes& tree);
    void refreshTrees();
    void refreshLists();

    db::Connection connection;
    std::unique_ptr<db::Query> scratchQuery;
    std::unique_ptr<db::Command> scratchCommand;
    std::unique_ptr<db::Query> itemsByNumber;
    std::unique_ptr<db::Query> otherItemsByNumber;
    std::unique_ptr<db::Query> remainsQuery;
    std::unique_ptr<db::Query> discountGroupQuery;
    std::unique_ptr<db::Query> producerQuery;
    std::unique_ptr<db::Query> priceListQuery;
    // The order of the search by number, read in the background when a search first needs it.
    std::unique_ptr<NumberOrder> numberOrder;

    // Lists and trees that dialogs and windows copy.
    QStringList producerList;
    QStringList discountGroupList;
    TreeNodes categoryTree;
    TreeNodes producerTree;
    TreeNodes editorCategoryTree;
    // Read when first asked for, and again after the lists were refreshed: the first screen needs neither,
    // and each reads the rows of a large part of the catalogue. On a failure, empty (logged).
    // The distinct stock texts of the price list (the filter's pick list).
    const QStringList& remainsList();
    // The categories of the first producer of producerTree.
    const TreeNodes& producerCategoryTree();

    QString customerFileStem;
    QString customerCode;
    QString customerCodeVersion;
    QString branchCode;
    QString branchName;
    QString dataVersion;
    ProxySettings proxy;

    bool listsDirty = true;

    static QString priceListSql();

private:
    void fillCategoryTree(TreeNodes& tree);
    // The deferred lists are read again at their next use.
    void forgetDeferredLists();
    QString m_home;
    QStringList m_remainsList;
    TreeNodes m_producerCategoryTree;
    bool m_remainsRead = false;
    bool m_producerCategoriesRead = false;
};
