#pragma once

#include <QString>

class Catalogue;
namespace db {
class Connection;
}

// The customer's row of PARAMETR (ID 1) as the parameters dialog edits it.
struct CustomerParameters {
    QString name;
    QString postCode;
    QString city;
    QString address;
    QString phone;
    QString email;
    QString recipient;
    QString code;    // POK_ART
    QString version; // POK_V
    QString branch;
    QString branchName;
};

struct Branch {
    QString code;
    QString name;
};

// The branch a customer code belongs to: by its first two characters, the distributor's own accounts by
// the whole code, every other code Kiev's central office. Exact and case-sensitive.
Branch branchForCode(const QString& code);

// Reads row 1 of PARAMETR; NULL reads as the empty text. Throws db::Error.
CustomerParameters readCustomerParameters(db::Connection& conn);

// The texts a save stores: every empty contact field becomes "нет"; a changed code or version takes the
// branch of the new code (an empty version becomes "0"); otherwise code, version and branch stay those of
// stored.
CustomerParameters parametersToSave(const CustomerParameters& stored, const CustomerParameters& edited);

// Whether a save of edited over stored changes the customer code or its version.
bool customerCodeChanged(const CustomerParameters& stored, const CustomerParameters& edited);

// The longest code and version the table holds.
inline constexpr int kMaxCustomerCode = 30;
inline constexpr int kMaxCodeVersion = 2;

// Writes parametersToSave(stored, edited) into row 1 in one transaction; a new code or version also empties
// UPDFILES, so that the next update applies every file again. The catalogue re-reads its customer
// parameters before the commit. Returns what was stored. Throws db::Error after rolling back.
CustomerParameters saveCustomerParameters(Catalogue& catalogue, const CustomerParameters& stored,
                                          const CustomerParameters& edited);
