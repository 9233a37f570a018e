/*
 * Turns the command line into an Arguments record and a separate home option, then rejects options
 * given to a command they do not belong to. parseArguments returns an exit code when it ends the
 * run itself: on a parse error, on --help or on --version. It returns nullopt when the command
 * should go on. refuseMisplacedOptions is meant to run after it on the filled record, and it also
 * returns nullopt to go on. Both report problems through usage, which prints the problem and the
 * full usage text to the error stream and returns kUsage.
 */
#include "CliArguments.h"

#include "CliOutput.h"
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace cli {

namespace {

// Stored as UTF-8 bytes and decoded with fromUtf8 when printed. The same text goes to the output
// stream for --help and to the error stream after a problem.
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

} // namespace

// An empty problem prints only the usage text. The stream is flushed so the text is written before
// the caller returns the code.
int usage(const QString& problem) {
    if (!problem.isEmpty())
        err() << problem << '\n';
    err() << QString::fromUtf8(kUsageText);
    err().flush();
    return kUsage;
}

std::optional<int> parseArguments(const QStringList& arguments, Arguments& a, QString& homeOption) {
    QCommandLineParser parser;
    // Descriptions are left empty because help comes from kUsageText, not the parser. Options
    // given a value name take a value; the flags below take none.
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
    // On a parse failure, commandLineProblem supplies the message and the result is kUsage.
    if (!parser.parse(arguments))
        return usage(commandLineProblem(parser));
    // Help is checked before version, so giving both prints only the usage text. Either one
    // returns kOk before any other option is read.
    if (parser.isSet(help)) {
        out() << QString::fromUtf8(kUsageText);
        return kOk;
    }
    if (parser.isSet(version)) {
        out() << versionLine(QStringLiteral("velotrix-cli")) << '\n';
        return kOk;
    }
    // Each valued option is copied only when set, so an absent option leaves its field untouched.
    // refuseMisplacedOptions tells given from absent by isNull.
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
    // A flag is stored with its dashes; for example, tsv is recorded as "--tsv". The checks in
    // refuseMisplacedOptions compare against that form.
    for (const QString& name : flagNames) {
        if (parser.isSet(name))
            a.flags << QStringLiteral("--") + name;
    }
    // The first positional argument becomes the command and the rest stay as its parameters. For
    // example, "analogs 123 --tsv" gives command analogs and positional [123]. With no positional
    // arguments, the command field is left as it was.
    a.positional = parser.positionalArguments();
    if (!a.positional.isEmpty())
        a.command = a.positional.takeFirst();
    return std::nullopt;
}

std::optional<int> refuseMisplacedOptions(const Arguments& a) {
    // --tsv is accepted only with analogs, search, orders and price-changes.
    const bool tsvAllowed = a.command == QLatin1String("analogs") || a.command == QLatin1String("search") ||
                            a.command == QLatin1String("orders") ||
                            a.command == QLatin1String("price-changes");
    // The checks run in a fixed order and the first that fails decides the message. So "search x
    // --draft" reports the order-only rule, and --draft with --queue on order reports that they
    // cannot be combined.
    if ((a.flags.contains(QStringLiteral("--draft")) || a.flags.contains(QStringLiteral("--queue"))) &&
        a.command != QLatin1String("order"))
        return usage(QStringLiteral("--draft и --queue применяются только к команде order"));
    if (a.flags.contains(QStringLiteral("--draft")) && a.flags.contains(QStringLiteral("--queue")))
        return usage(QStringLiteral("--draft и --queue не применяются вместе"));
    if (a.flags.contains(QStringLiteral("--tsv")) && !tsvAllowed)
        return usage(QStringLiteral("--tsv не применяется к команде ") + a.command);
    // --scale counts as given whenever its field is not null, whatever its value.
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

    // --charset is the only option allowed with two commands: tables and import.
    if (!a.charset.isNull() && a.command != QLatin1String("tables") && a.command != QLatin1String("import"))
        return usage(QStringLiteral("--charset применяется только к командам tables и import"));
    return std::nullopt;
}

} // namespace cli
