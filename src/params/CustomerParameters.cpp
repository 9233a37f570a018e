/*
 * Reads, prepares and writes the single customer row of PARAMETR. readCustomerParameters loads row
 * 1. parametersToSave turns the typed values into the values to store: empty contact fields become
 * "нет", and the branch is derived from the customer code only when the code or version changed.
 * saveCustomerParameters writes them in one transaction, emptying UpdFiles on a code change. It
 * makes the catalogue re-read its parameters both after the write and after a failed one.
 */
#include "CustomerParameters.h"

#include "catalogue/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <array>

namespace {

// One branch chosen by the first two characters of a customer code: its short code and its display
// name.
struct PrefixBranch {
    const char* prefix;
    const char* code;
    const char16_t* name;
};

// Searched in order and the first match wins; two prefixes share the display name "Киев" under
// different branch codes.
constexpr std::array<PrefixBranch, 8> kPrefixes{{{"11", "Lug", u"Луганск"},
                                                 {"31", "Zap", u"Запорожье"},
                                                 {"41", "Lvo", u"Львов"},
                                                 {"51", "Don", u"Донецк"},
                                                 {"61", "Har", u"Харьков"},
                                                 {"81", "Dnep", u"Днепр"},
                                                 {"06", "KievCO", u"Киев"},
                                                 {"71", "KievKF", u"Киев"}}};

// Whole customer codes, compared exactly, that take the branch "All" instead of a prefix branch.
constexpr std::array<const char16_t*, 8> kOwnAccounts{
    u"ДАЛЬВЕРТ_Луганск", u"ДАЛЬВЕРТ_Запорожье", u"ДАЛЬВЕРТ_Львов", u"ДАЛЬВЕРТ_Донецк",
    u"ДАЛЬВЕРТ_Харьков", u"ДАЛЬВЕРТ_КФ",        u"Выписка",        u"ДАЛЬВЕРТ_Днепропетровск"};

const QString kNone = QStringLiteral("нет");

// Keeps a saved contact field from ever being empty.
QString orNone(const QString& text) {
    return text.isEmpty() ? kNone : text;
}

} // namespace

// The prefix check comes first. For example, code "41235" has head "41" and returns {"Lvo",
// "Львов"} before the account list is consulted. A code shorter than two characters is compared
// whole and matches no prefix. A code matching neither table falls back to {"KievCO", "Киев"}.
Branch branchForCode(const QString& code) {
    const QString head = code.left(2);
    for (const PrefixBranch& p : kPrefixes) {
        if (head == QLatin1String(p.prefix))
            return {QString::fromLatin1(p.code), QString::fromUtf16(p.name)};
    }
    for (const char16_t* account : kOwnAccounts) {
        if (code == QString::fromUtf16(account))
            return {QStringLiteral("All"), QStringLiteral("Киев")};
    }
    return {QStringLiteral("KievCO"), QStringLiteral("Киев")};
}

CustomerParameters readCustomerParameters(db::Connection& conn) {
    db::Query q(conn, QStringLiteral("select NAME, POST_KOD, CITY, ADRESS, PHONE, EMAIL, RECIPIENT, POK_ART, "
                                     "POK_V, BRANCH, BRANCH_DESCR from PARAMETR where ID=1"));
    q.open();
    CustomerParameters p;
    // With no row 1, every field stays the empty text.
    if (q.eof())
        return p;
    const auto text = [&q](const char* field) { return q.field(QString::fromLatin1(field)).asString(); };
    p.name = text("NAME");
    p.postCode = text("POST_KOD");
    p.city = text("CITY");
    p.address = text("ADRESS");
    p.phone = text("PHONE");
    p.email = text("EMAIL");
    p.recipient = text("RECIPIENT");
    p.code = text("POK_ART");
    p.version = text("POK_V");
    p.branch = text("BRANCH");
    p.branchName = text("BRANCH_DESCR");
    return p;
}

// Only code and version count; contact fields that change alone do not make this true.
bool customerCodeChanged(const CustomerParameters& stored, const CustomerParameters& edited) {
    return edited.code != stored.code || edited.version != stored.version;
}

CustomerParameters parametersToSave(const CustomerParameters& stored, const CustomerParameters& edited) {
    CustomerParameters out = stored;
    out.name = orNone(edited.name);
    out.postCode = orNone(edited.postCode);
    out.city = orNone(edited.city);
    out.address = orNone(edited.address);
    out.phone = orNone(edited.phone);
    out.email = orNone(edited.email);
    out.recipient = orNone(edited.recipient);
    // When this is false, code, version and both branch fields stay as copied from stored, and
    // edited's branch fields are never read. Example: stored code "510", edited code "610" with an
    // empty version gives version "0" and branch {"Har", "Харьков"}.
    if (customerCodeChanged(stored, edited)) {
        out.code = edited.code;
        out.version = edited.version.isEmpty() ? QStringLiteral("0") : edited.version;
        const Branch branch = branchForCode(out.code);
        out.branch = branch.code;
        out.branchName = branch.name;
    }
    return out;
}

namespace {

void writeParameters(Catalogue& catalogue, const CustomerParameters& out, bool codeChanged) {
    db::Transaction transaction(catalogue.connection);
    // Because the delete is inside the same transaction, a failed update leaves UpdFiles as it
    // was.
    if (codeChanged)
        catalogue.connection.execute(QStringLiteral("delete from UpdFiles"));
    catalogue.connection.execute(
        QStringLiteral(
            "UPDATE PARAMETR SET NAME = :NAME, POST_KOD = :POST_KOD, CITY = :CITY, ADRESS = :ADRESS, "
            "PHONE = :PHONE, EMAIL = :EMAIL, RECIPIENT = :RECIPIENT, POK_ART = :POK_ART, "
            "BRANCH = :BRANCH, BRANCH_DESCR = :BRANCH_DESCR, POK_V = :POK_V where ID=1"),
        {{QStringLiteral("NAME"), out.name},
         {QStringLiteral("POST_KOD"), out.postCode},
         {QStringLiteral("CITY"), out.city},
         {QStringLiteral("ADRESS"), out.address},
         {QStringLiteral("PHONE"), out.phone},
         {QStringLiteral("EMAIL"), out.email},
         {QStringLiteral("RECIPIENT"), out.recipient},
         {QStringLiteral("POK_ART"), out.code},
         {QStringLiteral("BRANCH"), out.branch},
         {QStringLiteral("BRANCH_DESCR"), out.branchName},
         {QStringLiteral("POK_V"), out.version}});
    // The reload happens before the commit, so the catalogue reads the new row on this connection.
    // If it throws, the transaction is left uncommitted and the write is undone with it.
    catalogue.loadParameters();
    transaction.commit();
}

} // namespace

CustomerParameters saveCustomerParameters(Catalogue& catalogue, const CustomerParameters& stored,
                                          const CustomerParameters& edited) {
    // Computed once before the write, so the returned value is exactly what was written.
    const CustomerParameters out = parametersToSave(stored, edited);
    try {
        writeParameters(catalogue, out, customerCodeChanged(stored, edited));
    } catch (...) {
        // Rolled back by now: the catalogue must not keep what it read inside the transaction.
        try {
            catalogue.loadParameters();
        } catch (const db::Error&) {
            // The write's own error is the one to report.
        }
        // Passes on whatever writeParameters threw, not only db::Error.
        throw;
    }
    return out;
}
