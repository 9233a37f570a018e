#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QVariantMap>

// Writes small catalogue fixtures with plain statements; every method returns the builder.
class CatalogueBuilder {
public:
    explicit CatalogueBuilder(db::Connection& conn) : m_conn(conn) {}

    CatalogueBuilder& category(int id, int parentId, int ord, const QString& name);
    CatalogueBuilder& producer(int id, const QString& name);
    // cid 0 is stored as NULL.
    CatalogueBuilder& item(int id, const QString& num, const QString& producer, int cid = 0,
                           const QString& descr = {});
    // An item of the producer with that id (PID), its PROD_NAME taken from PRODUCERS when the producer is
    // there.
    CatalogueBuilder& itemOf(int id, const QString& num, int producerId);
    CatalogueBuilder& description(int id, int cid, const QString& descr);
    // Stores the pair in the orientation given; the key is the largest plus one.
    CatalogueBuilder& pair(int a, int b);
    CatalogueBuilder& group(int id, const QString& descr, double discount);
    CatalogueBuilder& price(int id, double price, double realPrice, int groupId = 0, const QString& ost = {},
                            const QString& ostDep = {}, double specPrice = 0, const QString& bonus = {});
    CatalogueBuilder& remains(int ourItemsId, const QString& depart, const QString& value, int ord);
    // Updates the one PARAMETR row with the given columns.
    CatalogueBuilder& params(const QVariantMap& values);

private:
    int nextId(const QString& table);
    db::Connection& m_conn;
};
