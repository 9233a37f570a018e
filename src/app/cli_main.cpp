// velotrix-cli: the headless tool for scripting and support. Exit codes: 0 success, 1 bad input or a
// failed operation (message on stderr), 2 wrong usage.
#include "CliConvert.h"
#include "CliImport.h"
#include "CliOrders.h"
#include "CliPriceChanges.h"
#include "CommandLine.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DatabaseConversion.h"
#include "catalogue/FtpProxy.h"
#include "catalogue/HomeFolder.h"
#include "crossref/AnalogClosure.h"
#include "crossref/AnalogList.h"
#include "demo/DemoCatalogue.h"
#include "demo/DemoUpdateFiles.h"
#include "params/StatsQueries.h"
#include "platform/db/Connection.h"
#include "platform/db/ErrorText.h"
#include "platform/db/Query.h"
#include "platform/db/ReadOnlyFiles.h"
#include "platform/db/Schema.h"
#include "platform/settings/SettingsFiles.h"
#include "search/SearchStatements.h"
#include "update/ApplyUpdates.h"
#include "update/UpdateRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <optional>
#include <sqlite3.h>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

const char* const kUsageText =
    "Использование: velotrix-cli [--home КАТАЛОГ] КОМАНДА [ПАРАМЕТРЫ]\n"
    "Команды:\n"
    "  init [--demo [--scale N]]   создать пустую базу (или демонстрационный каталог из N товаров\n"
    "                              и его файлы обновления в папке demo-server); не создаёт её, если\n"
    "                              в папке DB лежит поставленная база DataBase.mdb\n"
    "  convert                     преобразовать поставленную базу DB/DataBase.mdb (Access) в рабочую\n"
    "                              DB/DataBase.db; программа делает это и сама при запуске\n"
    "  apply [--folder ПАПКА] [--no-detailed-remains]\n"
    "                              применить файлы обновления из папки FTPUpdate (или ПАПКИ)\n"
    "  update                      загрузить изменившиеся файлы обновления с фтп-сервера\n"
    "                              дистрибьютора (velotrix.ini, раздел [Ftp]) и применить их\n"
    "  analogs НОМЕР [--tsv]       замены артикула: безусловные и условные\n"
    "  search ТЕКСТ [--tsv] [--exact-separators]\n"
    "                              артикулы, номер которых содержит текст; без учёта регистра,\n"
    "                              разделителей и похожих русских и латинских букв, если не задан\n"
    "                              --exact-separators\n"
    "  stats                       статистика кроссировок и прайса\n"
    "  sql \"ЗАПРОС\"                выполнить один SQL-запрос и вывести строки (TSV)\n"
    "  order ФАЙЛ [--draft|--queue] отправить заказ из файла строк «номер;количество[;производитель]»\n"
    "                              (или сохранить его черновиком, или поставить в очередь на\n"
    "                              отправку) и вывести номер заказа\n"
    "  send-queued                 отправить заказы из очереди на отправку\n"
    "  orders [--tsv]              журнал заказов: номер, дата, статус, сумма, № и сумма счёта\n"
    "  confirmations               проверить подтверждения всех отправленных заказов\n"
    "  price-changes [--since ДАТА] [--tsv]\n"
    "                              изменения цен последнего обновления (или всех обновлений с ДАТЫ,\n"
    "                              ГГГГ-ММ-ДД или ДД.ММ.ГГГГ): номер, производитель, описание, старая\n"
    "                              и новая цена, %, дата обновления\n"
    "  tables ФАЙЛ [--charset КОДИРОВКА]\n"
    "                              таблицы файла Access, SQLite или CSV; --charset: кодировка текста\n"
    "                              файлов Access 97 (по умолчанию [Import] Jet3Charset, Windows-1251)\n"
    "  import ВИД ФАЙЛ [--table ТАБЛИЦА] [--charset КОДИРОВКА]\n"
    "                              импортировать таблицу файла; ВИД: cross (кроссировки),\n"
    "                              descr (производители и описания), catitems (категории\n"
    "                              товаров), catdescr (категории описаний)\n"
    "  import price ФАЙЛ [--no-remains]\n"
    "                              заменить прайс (группы скидок, товары, спец.цены, остатки\n"
    "                              и контактные параметры) данными файла; --no-remains: без остатков\n"
    "Общие параметры:\n"
    "  --home КАТАЛОГ              папка данных программы\n"
    "  --read-only                 открыть базу данных только для чтения\n"
    "  -h, --help                  эта справка\n"
    "  --version                   версия программы\n"
    "  --                          дальше только параметры команды, не ключи\n"
    "Папка данных по умолчанию: $VELOTRIX_HOME; иначе папка программы, если в ней лежит velotrix.ini;\n"
    "иначе ~/.local/share/velotrix ($XDG_DATA_HOME/velotrix).\n";

int usage(const QString& problem) {
    if (!problem.isEmpty())
        err() << problem << '\n';
    err() << QString::fromUtf8(kUsageText);
    err().flush();
    return kUsage;
}

int failure(const QString& message) {
    err() << message << '\n';
    err().flush();
    return kFailed;
}

struct Args {
    QString home;
    QString command;
    QStringList positional;
    QStringList flags; // "--demo", "--tsv", "--no-detailed-remains", "--exact-separators", "--no-remains"
    QString scale;
    QString folder;
    QString table;
    QString charset;
    QString since;
};

// Tab-separated output: tabs, line breaks and backslashes in values are escaped so that one record stays one
// line.
QString tsvValue(const db::Field& f) {
    QString s = f.asString();
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return s;
}

int cmdInit(const Args& a) {
    const bool demoWanted = a.flags.contains(QStringLiteral("--demo"));
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    int scale = 30000;
    if (!a.scale.isNull()) {
        if (!demoWanted)
            return usage(QStringLiteral("--scale задаётся только вместе с --demo"));
        bool ok = false;
        scale = a.scale.toInt(&ok);
        if (!ok || scale < 1)
            return usage(QStringLiteral("Неверное значение --scale: ") + a.scale);
    }
    const QString path = databasePath(a.home);
    if (QFileInfo::exists(path))
        return failure(QStringLiteral("База данных уже существует: ") + QDir::toNativeSeparators(path));
    // An empty or demo catalogue would hide the delivered one for good.
    if (deliveredDatabaseAwaitsConversion(a.home))
        return failure(
            QStringLiteral("В папке DB лежит поставленная база данных ") +
            QDir::toNativeSeparators(deliveredAccessDatabasePath(a.home)) +
            QStringLiteral(": преобразуйте её командой velotrix-cli convert или уберите этот файл"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failure(QStringLiteral("Не удалось создать папку: ") + QFileInfo(path).absolutePath());
    try {
        if (demoWanted) {
            demo::Options options;
            options.items = scale;
            const demo::Model model = demo::generateModel(options);
            const demo::Summary s = demo::writeDemoCatalogue(path, model);
            const QString server = QDir(a.home).filePath(QStringLiteral("demo-server"));
            demo::writeDemoUpdateFiles(model, server);
            out() << QStringLiteral("Создан демонстрационный каталог: ") << QDir::toNativeSeparators(path)
                  << '\n'
                  << QStringLiteral("Файлы обновления: ") << QDir::toNativeSeparators(server) << '\n'
                  << QStringLiteral("Категорий: ") << s.categories << '\n'
                  << QStringLiteral("Производителей: ") << s.producers << '\n'
                  << QStringLiteral("Артикулов: ") << s.items << '\n'
                  << QStringLiteral("Строк прайса: ") << s.priceRows << '\n'
                  << QStringLiteral("Кроссировок: ") << s.pairs << '\n';
        } else {
            db::Connection conn;
            conn.open(path, true);
            db::createSchema(conn);
            out() << QStringLiteral("Создана пустая база данных: ") << QDir::toNativeSeparators(path) << '\n';
        }
    } catch (const std::exception& e) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        return failure(QStringLiteral("Не удалось создать базу данных: ") + QString::fromUtf8(e.what()));
    }
    return kOk;
}

QString missingDatabaseText(const Args& a) {
    return QStringLiteral("База данных не найдена: ") + QDir::toNativeSeparators(databasePath(a.home)) +
           QStringLiteral("\nСоздайте её командой: velotrix-cli --home ") + shellQuoted(a.home) +
           QStringLiteral(" init");
}

// Progress of a schema upgrade on stderr, so that the output of the command stays clean.
void upgradeProgress(int percent) {
    const QByteArray line = QStringLiteral("Обновление структуры базы данных: %1%").arg(percent).toUtf8();
    std::fprintf(stderr, "%s\r", line.constData());
    if (percent == 100)
        std::fprintf(stderr, "\n");
}

// Opens the data module; a missing or unreadable catalogue is bad input.
std::unique_ptr<Catalogue> openCatalogue(const Args& a, QString* problem) {
    const QString path = databasePath(a.home);
    if (!QFileInfo::exists(path)) {
        *problem = missingDatabaseText(a);
        return nullptr;
    }
    try {
        return std::make_unique<Catalogue>(a.home, upgradeProgress);
    } catch (const std::exception& e) {
        *problem = QStringLiteral("Не удалось открыть базу данных ") + QDir::toNativeSeparators(path) +
                   QStringLiteral(": ") + QString::fromUtf8(e.what());
        return nullptr;
    }
}

struct AnalogRow {
    bool direct;
    int id;
    QString num;
    QString producer;
    bool onPriceList;
};

std::vector<AnalogRow> listAnalogs(db::Connection& conn, const IdSet& ids, bool direct) {
    std::vector<AnalogRow> rows;
    if (ids.empty())
        return rows;
    db::Query q(conn, analogListSql(ids));
    q.open();
    for (; !q.eof(); q.next())
        rows.push_back(
            {direct, q.field(QStringLiteral("id")).asInt(), q.field(QStringLiteral("num")).asString(),
             q.field(QStringLiteral("name2")).asString(), !q.field(QStringLiteral("idPrice")).isNull()});
    return rows;
}

int cmdAnalogs(const Args& a) {
    if (a.positional.size() != 1)
        return usage(QStringLiteral("Команде analogs нужен один номер"));
    const bool tsv = a.flags.contains(QStringLiteral("--tsv"));
    QString problem;
    auto catalogue = openCatalogue(a, &problem);
    if (!catalogue)
        return failure(problem);
    const QString number = a.positional.first();
    try {
        const LazySelect exact = numberSearchSelect(number, true, false);
        db::Query items(catalogue->connection, numberSearchRowsSql(exact));
        for (auto [k, v] : exact.params.asKeyValueRange())
            items.setParam(k, v);
        items.open();
        if (items.eof())
            return failure(QStringLiteral("Артикул не найден: ") + number);
        std::vector<std::pair<int, QString>> starts;
        std::vector<QString> producers;
        for (; !items.eof(); items.next()) {
            starts.emplace_back(items.field(QStringLiteral("id")).asInt(),
                                items.field(QStringLiteral("num")).asString());
            producers.push_back(items.field(QStringLiteral("name")).asString());
        }
        items.close();
        db::Query walk(catalogue->connection);
        for (size_t i = 0; i < starts.size(); ++i) {
            const int id = starts[i].first;
            const IdSet closure = analogClosure(id, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                                QStringLiteral("iid_2"), walk);
            const IdSet direct = directAnalogs(id, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                               QStringLiteral("iid_2"), walk);
            const IdSet conditional = subtractIds(closure, direct);
            walk.close();
            auto directRows = listAnalogs(catalogue->connection, direct, true);
            auto conditionalRows = listAnalogs(catalogue->connection, conditional, false);
            if (tsv) {
                for (auto* rows : {&directRows, &conditionalRows}) {
                    std::sort(rows->begin(), rows->end(),
                              [](const AnalogRow& x, const AnalogRow& y) { return x.id < y.id; });
                    for (const auto& r : *rows)
                        out() << (r.direct ? "direct" : "conditional") << '\t' << r.id << '\t' << r.num
                              << '\t' << r.producer << '\n';
                }
                continue;
            }
            if (i > 0)
                out() << '\n';
            out() << QStringLiteral("Артикул: ") << starts[i].second << QStringLiteral(", производитель: ")
                  << producers[i] << QStringLiteral(", код ") << id << '\n';
            auto print = [](const char* caption, const std::vector<AnalogRow>& rows) {
                out() << QString::fromUtf8(caption) << '\n';
                for (const auto& r : rows)
                    out() << "  " << r.id << '\t' << r.num << '\t' << r.producer << '\t'
                          << (r.onPriceList ? QStringLiteral("в прайсе") : QString()) << '\n';
            };
            print("Безусловные замены:", directRows);
            print("Условные замены:", conditionalRows);
            out() << QStringLiteral("Найдено замен: ") << closure.size() << '\n';
        }
    } catch (const db::Error& e) {
        return failure(QStringLiteral("Ошибка базы данных: ") + e.message());
    }
    return kOk;
}

int cmdSearch(const Args& a) {
    if (a.positional.size() != 1)
        return usage(QStringLiteral("Команде search нужен текст для поиска"));
    const bool tsv = a.flags.contains(QStringLiteral("--tsv"));
    const QString text = a.positional.first();
    if (text.size() < 2)
        return failure(QStringLiteral("Введите не менее 2 символов номера"));
    QString problem;
    auto catalogue = openCatalogue(a, &problem);
    if (!catalogue)
        return failure(problem);
    try {
        qint64 found = 0;
        if (!tsv)
            out() << QStringLiteral("Код\tНомер\tПроизводитель\tВ прайсе") << '\n';
        const bool ignoreSeparators = !a.flags.contains(QStringLiteral("--exact-separators"));
        forEachNumberSearchRow(
            catalogue->connection, text, false, ignoreSeparators, [&](const NumberSearchRow& r) {
                out() << r.id << '\t' << r.num << '\t' << r.name << '\t'
                      << (tsv ? QString(r.onPrice ? QStringLiteral("1") : QStringLiteral("0"))
                              : (r.onPrice ? QStringLiteral("да") : QStringLiteral("нет")))
                      << '\n';
                ++found;
            });
        if (!tsv)
            out() << QStringLiteral("Найдено: ") << found << '\n';
    } catch (const db::Error& e) {
        return failure(QStringLiteral("Ошибка базы данных: ") + e.message());
    }
    return kOk;
}

int cmdStats(const Args& a) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    QString problem;
    auto catalogue = openCatalogue(a, &problem);
    if (!catalogue)
        return failure(problem);
    try {
        auto rows = crossStatistics(catalogue->connection);
        auto price = priceStatistics(catalogue->connection);
        rows.insert(rows.end(), price.begin(), price.end());
        for (const auto& r : rows)
            out() << r.caption << '\t' << r.count << '\n';
    } catch (const db::Error& e) {
        return failure(QStringLiteral("Ошибка базы данных: ") + e.message());
    }
    return kOk;
}

// Prints the captions of the pass as they come; error boxes go to stderr with their caption.
class CliProgress : public UpdateProgress {
public:
    void setStageText(const QString& text, bool) override {
        out() << text << '\n';
        out().flush();
    }
    void setFilePercent(int) override {}
    void setPassPercent(int) override {}
    void showError(const QString& text, const QString& caption) override {
        out().flush();
        err() << caption << QStringLiteral(": ") << text << '\n';
        err().flush();
    }
};

QString outcomeText(const UpdateFileOutcome& f) {
    if (!f.present)
        return QStringLiteral("нет файла");
    QString s = !f.error.isEmpty() ? QStringLiteral("ошибка")
                : f.applied        ? QStringLiteral("применён")
                                   : QStringLiteral("пропущен (не изменился)");
    s += QStringLiteral(", строк: %1").arg(f.lines);
    if (!f.applied)
        return s;
    s += QStringLiteral(", использовано: %1, пропущено: %2").arg(f.used).arg(f.skipped);
    if (f.failedStatements > 0)
        s += QStringLiteral(", не выполнено команд: %1").arg(f.failedStatements);
    if (!f.error.isEmpty())
        s += QStringLiteral(", прервано ошибкой: ") + f.error;
    return s;
}

int cmdApply(const Args& a) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    const QString path = databasePath(a.home);
    if (!QFileInfo::exists(path))
        return failure(missingDatabaseText(a));
    db::Connection conn;
    UpdateSettings settings;
    try {
        conn.open(path);
        db::requireCurrentSchema(conn, upgradeProgress);
        settings = readUpdateSettings(conn, a.home);
    } catch (const db::Error& e) {
        return failure(QStringLiteral("Не удалось открыть базу данных ") + QDir::toNativeSeparators(path) +
                       QStringLiteral(": ") + e.message());
    }
    if (!a.folder.isNull())
        settings.folder = QFileInfo(a.folder).absoluteFilePath();
    const QString folder = settings.updateFolder();
    if (!QFileInfo(folder).isDir())
        return failure(QStringLiteral("Папка обновлений не найдена: ") + QDir::toNativeSeparators(folder));
    // The folder stands for the server's listing: without the customer's discount file there are no
    // detailed remains, as after a download that found none.
    const QString discountFile = settings.customerFileStem() + QStringLiteral(".pgd");
    settings.detailedRemains = settings.detailedRemains &&
                               !a.flags.contains(QStringLiteral("--no-detailed-remains")) &&
                               QFileInfo(folder + discountFile).isFile();

    out() << QStringLiteral("Папка обновлений: ") << QDir::toNativeSeparators(folder) << '\n'
          << QStringLiteral("Подробные остатки: ")
          << (settings.detailedRemains ? QStringLiteral("да") : QStringLiteral("нет")) << '\n';
    CliProgress progress;
    UpdateReport report;
    try {
        report = applyUpdates(conn, settings, progress);
    } catch (const UpdateError& e) {
        out().flush();
        return failure(QStringLiteral("Обновление прервано: ") + e.message());
    }
    out() << QStringLiteral("Файлы:") << '\n';
    bool stepFailed = false;
    for (const UpdateFileOutcome& f : report.files) {
        out() << QStringLiteral("  ") << f.file.fileName << QStringLiteral(": ") << outcomeText(f) << '\n';
        stepFailed = stepFailed || !f.error.isEmpty();
    }
    return stepFailed ? kFailed : kOk;
}

// Prints the run as it goes: the listing's decision and each fetched file, then the pass's captions.
class CliRunObserver : public UpdateRunObserver {
public:
    void setDownloadText(const QString& text, bool) override { m_progress.setStageText(text, false); }
    void setDownloadPercents(int, int) override {}
    void fileDecided(const UpdateFileState& f) override {
        QString line;
        switch (f.reason) {
        case SkipReason::None:
            line = QStringLiteral("К загрузке: %1 (%2 байт)").arg(f.file.fileName).arg(f.size);
            break;
        case SkipReason::Unchanged:
            line = QStringLiteral("Пропущен: %1 (не изменился)").arg(f.file.fileName);
            break;
        case SkipReason::NotOnServer:
            line = QStringLiteral("Пропущен: %1 (нет на сервере)").arg(f.file.fileName);
            break;
        case SkipReason::EmptyOnServer:
            line = QStringLiteral("Пропущен: %1 (пустой на сервере)").arg(f.file.fileName);
            break;
        case SkipReason::UnsafeName:
            line = QStringLiteral("Пропущен: %1 (недопустимое имя файла)").arg(f.file.fileName);
            break;
        }
        out() << line << '\n';
        out().flush();
    }
    void fileFetched(const UpdateFileState& f) override {
        out() << QStringLiteral("Загружен: %1 (%2 байт)").arg(f.file.fileName).arg(f.size) << '\n';
        out().flush();
    }
    void logUploaded(const QString& remoteName) override {
        out() << QStringLiteral("Журнал отправлен на сервер: Log/") << remoteName << '\n';
        out().flush();
    }
    void setStageText(const QString& text, bool bold) override { m_progress.setStageText(text, bold); }
    void setFilePercent(int) override {}
    void setPassPercent(int) override {}
    void showError(const QString& text, const QString& caption) override {
        m_progress.showError(text, caption);
    }

private:
    CliProgress m_progress;
};

int cmdUpdate(const Args& a) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    UpdateRunSettings settings;
    {
        QString problem;
        auto catalogue = openCatalogue(a, &problem);
        if (!catalogue)
            return failure(problem);
        try {
            settings = updateRunSettings(*catalogue);
        } catch (const ProxySettingsError& e) {
            return failure(e.message());
        }
    }
    if (settings.endpoint.host.isEmpty())
        return failure(ftpNotConfiguredText(a.home));
    CliRunObserver observer;
    UpdateRun run(settings, observer);
    try {
        run.listServer();
    } catch (const std::exception& e) {
        out().flush();
        return failure(QStringLiteral("Ошибка подключения к фтп-серверу: ") + QString::fromUtf8(e.what()));
    }
    try {
        run.download();
    } catch (const std::exception& e) {
        out().flush();
        return failure(QStringLiteral("Обновление прервано: ") + QString::fromUtf8(e.what()));
    }
    if (!run.logUploadFailure().isEmpty()) {
        out().flush();
        err() << QStringLiteral("Предупреждение: ") << run.logUploadFailure() << '\n';
        err().flush();
    }
    out() << QStringLiteral("Подробные остатки: ")
          << (run.detailedRemains() ? QStringLiteral("да") : QStringLiteral("нет")) << '\n';
    UpdateReport report;
    try {
        report = run.apply();
    } catch (const std::exception& e) {
        out().flush();
        return failure(QStringLiteral("Обновление прервано: ") + QString::fromUtf8(e.what()));
    }
    out() << QStringLiteral("Файлы:") << '\n';
    bool failed = run.failedDownloads() > 0;
    for (const UpdateFileOutcome& f : report.files) {
        out() << QStringLiteral("  ") << f.file.fileName << QStringLiteral(": ") << outcomeText(f) << '\n';
        failed = failed || !f.error.isEmpty();
    }
    out() << QStringLiteral("Затрачено времени: ") << timeOfDayText(run.elapsedSeconds()) << '\n';
    if (failed)
        return failure(QStringLiteral("Обновление завершено с ошибками"));
    return kOk;
}

int cmdSql(const Args& a) {
    if (a.positional.size() != 1)
        return usage(QStringLiteral("Команде sql нужен один запрос в кавычках"));
    QString problem;
    auto catalogue = openCatalogue(a, &problem);
    if (!catalogue)
        return failure(problem);
    try {
        db::Query q(catalogue->connection, a.positional.first());
        q.open();
        if (q.fieldCount() == 0) {
            out() << QStringLiteral("Изменено строк: ") << sqlite3_changes(catalogue->connection.handle())
                  << '\n';
            return kOk;
        }
        QStringList header;
        for (int i = 0; i < q.fieldCount(); ++i)
            header << q.fieldName(i);
        out() << header.join(QLatin1Char('\t')) << '\n';
        for (; !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row << tsvValue(q.field(i));
            out() << row.join(QLatin1Char('\t')) << '\n';
        }
    } catch (const db::Error& e) {
        if ((e.code() & 0xff) == SQLITE_READONLY)
            return failure(db::readOnlyDatabaseText());
        return failure(QStringLiteral("Ошибка в запросе: ") + e.message());
    }
    return kOk;
}

// Reads the options; returns the exit code when the run ends here (help, version, wrong usage). Options may
// stand anywhere among the words; "--" ends them.
std::optional<int> parseArguments(const QStringList& arguments, Args& a, QString& homeOption) {
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    const QCommandLineOption home(QStringLiteral("home"), {}, QStringLiteral("КАТАЛОГ"));
    const QCommandLineOption scale(QStringLiteral("scale"), {}, QStringLiteral("N"));
    const QCommandLineOption folder(QStringLiteral("folder"), {}, QStringLiteral("ПАПКА"));
    const QCommandLineOption table(QStringLiteral("table"), {}, QStringLiteral("ТАБЛИЦА"));
    const QCommandLineOption charset(QStringLiteral("charset"), {}, QStringLiteral("КОДИРОВКА"));
    const QCommandLineOption since(QStringLiteral("since"), {}, QStringLiteral("ДАТА"));
    parser.addOptions({help, version, home, scale, folder, table, charset, since});
    // Recorded in Args::flags with their dashes.
    const QStringList flagNames{QStringLiteral("demo"),
                                QStringLiteral("tsv"),
                                QStringLiteral("no-detailed-remains"),
                                QStringLiteral("exact-separators"),
                                QStringLiteral("draft"),
                                QStringLiteral("queue"),
                                QStringLiteral("no-remains"),
                                QStringLiteral("read-only")};
    for (const QString& name : flagNames)
        parser.addOption(QCommandLineOption(name, {}));
    if (!parser.parse(arguments))
        return usage(commandLineProblem(parser));
    if (parser.isSet(help)) {
        out() << QString::fromUtf8(kUsageText);
        return kOk;
    }
    if (parser.isSet(version)) {
        out() << versionLine(QStringLiteral("velotrix-cli")) << '\n';
        return kOk;
    }
    if (parser.isSet(home))
        homeOption = parser.value(home);
    if (parser.isSet(scale))
        a.scale = parser.value(scale);
    if (parser.isSet(folder))
        a.folder = parser.value(folder);
    if (parser.isSet(table))
        a.table = parser.value(table);
    if (parser.isSet(charset))
        a.charset = parser.value(charset);
    if (parser.isSet(since))
        a.since = parser.value(since);
    for (const QString& name : flagNames) {
        if (parser.isSet(name))
            a.flags << QStringLiteral("--") + name;
    }
    a.positional = parser.positionalArguments();
    if (!a.positional.isEmpty())
        a.command = a.positional.takeFirst();
    return std::nullopt;
}

} // namespace

// Runs the command the options name; returns the exit code.
static int runCommand(Args& a, const QString& homeOption) {
    if (a.command.isEmpty())
        return usage(QStringLiteral("Не задана команда"));
    a.home = resolveHomeFolder(homeOption);
    if (a.flags.contains(QStringLiteral("--read-only")))
        db::keepReadOnly(databasePath(a.home));
    // Refused before they start rather than halfway through.
    const QStringList writingCommands{QStringLiteral("init"),          QStringLiteral("convert"),
                                      QStringLiteral("apply"),         QStringLiteral("update"),
                                      QStringLiteral("import"),        QStringLiteral("order"),
                                      QStringLiteral("confirmations"), QStringLiteral("send-queued")};
    if (writingCommands.contains(a.command) && db::opensReadOnly(databasePath(a.home)))
        return failure(db::readOnlyDatabaseText());

    const bool tsvAllowed = a.command == QLatin1String("analogs") || a.command == QLatin1String("search") ||
                            a.command == QLatin1String("orders") || a.command == QLatin1String("price-changes");
    if ((a.flags.contains(QStringLiteral("--draft")) || a.flags.contains(QStringLiteral("--queue"))) &&
        a.command != QLatin1String("order"))
        return usage(QStringLiteral("--draft и --queue применяются только к команде order"));
    if (a.flags.contains(QStringLiteral("--draft")) && a.flags.contains(QStringLiteral("--queue")))
        return usage(QStringLiteral("--draft и --queue не применяются вместе"));
    if (a.flags.contains(QStringLiteral("--tsv")) && !tsvAllowed)
        return usage(QStringLiteral("--tsv не применяется к команде ") + a.command);
    if ((a.flags.contains(QStringLiteral("--demo")) || !a.scale.isNull()) &&
        a.command != QLatin1String("init"))
        return usage(QStringLiteral("--demo и --scale применяются только к команде init"));
    if (a.flags.contains(QStringLiteral("--exact-separators")) && a.command != QLatin1String("search"))
        return usage(QStringLiteral("--exact-separators применяется только к команде search"));
    if ((!a.folder.isNull() || a.flags.contains(QStringLiteral("--no-detailed-remains"))) &&
        a.command != QLatin1String("apply"))
        return usage(QStringLiteral("--folder и --no-detailed-remains применяются только к команде apply"));

    if (!a.since.isNull() && a.command != QLatin1String("price-changes"))
        return usage(QStringLiteral("--since применяется только к команде price-changes"));
    if (!a.table.isNull() && a.command != QLatin1String("import"))
        return usage(QStringLiteral("--table применяется только к команде import"));
    if (a.flags.contains(QStringLiteral("--no-remains")) && a.command != QLatin1String("import"))
        return usage(QStringLiteral("--no-remains применяется только к команде import price"));

    if (!a.charset.isNull() && a.command != QLatin1String("tables") && a.command != QLatin1String("import"))
        return usage(QStringLiteral("--charset применяется только к командам tables и import"));
    const QString charset = a.charset.isNull() ? jet3Charset(a.home) : a.charset;

    int rc;
    if (a.command == QLatin1String("tables"))
        rc = cliListTables(a.positional, charset, out(), err());
    else if (a.command == QLatin1String("import"))
        rc = cliImport(a.home, a.positional,
                       {a.table, a.flags.contains(QStringLiteral("--no-remains")), charset}, out(), err());
    else if (a.command == QLatin1String("init"))
        rc = cmdInit(a);
    else if (a.command == QLatin1String("convert"))
        rc = cliConvert(a.home, a.positional, out(), err());
    else if (a.command == QLatin1String("analogs"))
        rc = cmdAnalogs(a);
    else if (a.command == QLatin1String("search"))
        rc = cmdSearch(a);
    else if (a.command == QLatin1String("stats"))
        rc = cmdStats(a);
    else if (a.command == QLatin1String("sql"))
        rc = cmdSql(a);
    else if (a.command == QLatin1String("apply"))
        rc = cmdApply(a);
    else if (a.command == QLatin1String("update"))
        rc = cmdUpdate(a);
    else if (a.command == QLatin1String("order"))
        rc = a.positional.size() == 1
                 ? runOrderCommand(a.home, a.positional.first(),
                                   a.flags.contains(QStringLiteral("--draft"))   ? OrderCommandMode::Draft
                                   : a.flags.contains(QStringLiteral("--queue")) ? OrderCommandMode::Queue
                                                                                 : OrderCommandMode::Send,
                                   out(), err())
                 : usage(QStringLiteral("Команде order нужен один файл"));
    else if (a.command == QLatin1String("orders"))
        rc = a.positional.isEmpty()
                 ? runOrdersCommand(a.home, a.flags.contains(QStringLiteral("--tsv")), out(), err())
                 : usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    else if (a.command == QLatin1String("send-queued"))
        rc = a.positional.isEmpty() ? runSendQueuedCommand(a.home, out(), err())
                                    : usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    else if (a.command == QLatin1String("confirmations"))
        rc = a.positional.isEmpty() ? runConfirmationsCommand(a.home, out(), err())
                                    : usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    else if (a.command == QLatin1String("price-changes"))
        rc = a.positional.isEmpty() ? runPriceChangesCommand(a.home, a.since,
                                                             a.flags.contains(QStringLiteral("--tsv")), out(), err())
                                    : usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    else
        rc = usage(QStringLiteral("Неизвестная команда: ") + a.command);
    out().flush();
    err().flush();
    return rc;
}

int main(int argc, char** argv) {
    Args a;
    QString homeOption;
    if (const std::optional<int> done = parseArguments(argumentList(argc, argv), a, homeOption)) {
        out().flush();
        return *done;
    }
    QCoreApplication app(argc, argv);
    // No command ends the program with an uncaught exception: whatever escapes is reported, exit 1.
    try {
        return runCommand(a, homeOption);
    } catch (const std::exception& e) {
        err() << QStringLiteral("Ошибка: ") << QString::fromUtf8(e.what()) << '\n';
    } catch (...) {
        err() << QStringLiteral("Внутренняя ошибка программы") << '\n';
    }
    out().flush();
    err().flush();
    return kFailed;
}
