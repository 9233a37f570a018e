/*
 * Writes the model's catalogue as the distributor's update files. updateFileSet names the files
 * from the customer's codes and branch. For each file a FileText collects ';'-separated fields and
 * CR LF line ends, converts the text to Windows-1251 and writes it through QSaveFile. Goods,
 * prices, special prices, promotions and remains are all written in model.prices order. The
 * remains file uses an index, built first, from each item id to its run of remains rows.
 */
#include "DemoUpdateFiles.h"

#include "platform/text/Cp1251.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace demo {

namespace {

// One file's text, built as UTF-8 lines and written in Windows-1251.
class FileText {
public:
    // The first field of a line gets no separator, and each later one gets a leading ';'.
    FileText& field(std::string_view text) {
        if (!m_lineOpen)
            m_lineOpen = true;
        else
            m_text.push_back(';');
        m_text.append(text);
        return *this;
    }
    FileText& field(qint64 value) {
        char buf[24];
        const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
        return field(std::string_view(buf, size_t(n)));
    }
    FileText& money(qint64 kopecks) {
        char buf[32];
        // 12345 kopecks gives "123.45"; %02lld keeps 5 kopecks as ".05".
        const int n = std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(kopecks / 100),
                                    static_cast<long long>(kopecks % 100));
        return field(std::string_view(buf, size_t(n)));
    }
    void endLine() {
        m_text.append("\r\n");
        m_lineOpen = false;
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any old file in place.
    void save(const QString& path) const {
        const QByteArray bytes = toAnsi(QString::fromUtf8(m_text.data(), qsizetype(m_text.size())));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(
                (file.errorString() + QStringLiteral(": ") + QDir::toNativeSeparators(path)).toStdString());
    }

private:
    std::string m_text;
    bool m_lineOpen = false;
};

} // namespace

QStringList writeDemoUpdateFiles(const Model& model, const QString& folder) {
    if (!QDir().mkpath(folder))
        throw std::runtime_error(
            (QStringLiteral("Не удалось создать папку: ") + QDir::toNativeSeparators(folder)).toStdString());
    const Customer& c = model.customer;
    const QString stem = customerFileStemOf(QString::fromStdString(c.pokArt), QString::fromStdString(c.pokV));
    const std::vector<UpdateFile> files =
        updateFileSet(stem, remainsFileStem(QString::fromStdString(c.branch)));

    // The remains rows of each price row, which the model keeps together in price-list order.
    std::vector<std::pair<size_t, size_t>> remainsOf(model.items.size() + 1, {0, 0});
    for (size_t i = 0; i < model.remains.size();) {
        size_t j = i;
        while (j < model.remains.size() && model.remains[j].ourItemsId == model.remains[i].ourItemsId)
            ++j;
        // Half-open range into model.remains: ids 3, 3, 5 give remainsOf[3] = {0, 2} and
        // remainsOf[5] = {2, 3}.
        remainsOf[size_t(model.remains[i].ourItemsId)] = {i, j};
        i = j;
    }
    // Linear search; an unknown group id gives an empty field.
    auto groupName = [&](int id) -> std::string_view {
        for (const DiscountGroup& g : model.groups)
            if (g.id == id)
                return g.name;
        return {};
    };

    QStringList written;
    for (const UpdateFile& f : files) {
        FileText text;
        switch (f.kind) {
        case UpdateKind::DiscountGroups:
            for (const DiscountGroup& g : model.groups) {
                text.field(g.name).field(g.percent);
                text.endLine();
            }
            break;
        case UpdateKind::categoryTree:
            for (const Category& cat : model.categories) {
                text.field(cat.id).field(cat.parentId).field(cat.ord).field(cat.name);
                text.endLine();
            }
            break;
        case UpdateKind::Goods:
            for (const PriceRow& p : model.prices) {
                const Item& it = model.item(p.id);
                text.field(it.num)
                    .field(model.descriptionOf(it).text)
                    .field(model.producerOf(it).name)
                    .field(groupName(p.groupId))
                    .field(it.cid);
                text.endLine();
            }
            break;
        case UpdateKind::Prices:
            for (const PriceRow& p : model.prices) {
                text.field(model.item(p.id).num).money(p.price);
                text.endLine();
            }
            break;
        case UpdateKind::SpecialPrices:
            for (const PriceRow& p : model.prices) {
                // Only positive special prices produce a row, so zero means none.
                if (p.specPrice > 0) {
                    text.field(model.item(p.id).num).money(p.specPrice);
                    text.endLine();
                }
            }
            break;
        case UpdateKind::Promotions:
            for (const PriceRow& p : model.prices) {
                // A negative bonus means no promotion; otherwise it indexes model.promotions.
                if (p.bonus >= 0) {
                    text.field(model.item(p.id).num).field(model.promotions[size_t(p.bonus)]);
                    text.endLine();
                }
            }
            break;
        case UpdateKind::Remains:
            // Number, OST, OST_DEP, then the row values in the model's order: expected, other branches, Kiev.
            for (const PriceRow& p : model.prices) {
                text.field(model.item(p.id).num)
                    .field(model.stockTexts[p.ost])
                    .field(model.stockTexts[p.ostDep]);
                const auto [from, to] = remainsOf[size_t(p.id)];
                for (size_t i = from; i < to; ++i)
                    text.field(model.stockTexts[model.remains[i].value]);
                text.endLine();
            }
            break;
        }
        const QString path = QDir(folder).filePath(f.fileName);
        // A failed save throws here; files already written stay, and the path is added only after
        // a successful save.
        text.save(path);
        written << path;
    }
    return written;
}

} // namespace demo
