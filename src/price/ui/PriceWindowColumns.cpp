/*
 * Column definitions for the four grids of the price window: the price list, a row's remains by
 * warehouse, its direct analogs, and the basket panel. Each list is built through `column()`,
 * which fills a `GridColumn` from a few arguments, and `stockColumn()`, which adds right alignment
 * to it. The list order is the grid's column order. A column passed `visible = false` starts
 * hidden. The number column of the price, analog and basket grids also gets a width sample and a
 * line-count summary in the footer.
 */
#include "price/ui/PriceWindowParts.h"

#include "catalogue/Item.h"
#include "platform/ui/DisplayFormat.h"
#include "price/ui/PriceColours.h"

// ---- grid columns

namespace {

// Sets only name, field, caption, width, format and visibility; alignment, summary, colours and
// width sample keep the `GridColumn` defaults, so callers set those on the returned copy before
// putting it in a list.
GridColumn column(const QString& name, const QString& field, const QString& caption, int width,
                  const QString& format = {}, bool visible = true) {
    GridColumn c;
    c.name = name;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.format = format;
    c.visible = visible;
    return c;
}

// Stock is a count or a range ("21-50", ">50"): right-aligned like the numbers beside it.
GridColumn stockColumn(const QString& name, const QString& field, const QString& caption, int width) {
    GridColumn c = column(name, field, caption, width);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

} // namespace

// Three price columns start hidden: the discount percent, the special price and the category name.
// The rest show in the order listed.
QList<GridColumn> priceColumns() {
    GridColumn num = column(QStringLiteral("dxDBGrid1NUM"), kNumField, QStringLiteral("№"), 110);
    // The number column carries `partNumberWidthSample()` besides its width of 110, so its sizing
    // can follow a typical part number rather than the fixed figure alone.
    num.widthSample = partNumberWidthSample();
    // The footer under the number column counts the grid's lines, shown with `kFormatCount`.
    num.summary = GridSummary::lineCount;
    num.summaryFormat = kFormatCount;
    // The special price has an empty caption and its own text colour, `kSpecialPriceColumnText`,
    // to tell it apart from the retail and discounted prices.
    GridColumn specialPrice = column(QStringLiteral("dxDBGrid1SPEC_PRICE"), QStringLiteral("SPEC_PRICE"),
                                     QString(), 70, kFormatMoney, false);
    specialPrice.foreground = kSpecialPriceColumnText;
    return {
        num,
        column(QStringLiteral("dxDBGrid1NAME"), QStringLiteral("NAME"), QStringLiteral("Производитель"), 100),
        column(QStringLiteral("dxDBGrid1DESCR"), QStringLiteral("DESCR"), QStringLiteral("Описание"), 250),
        column(QStringLiteral("dxDBGrid1PRICE"), QStringLiteral("PRICE"), QStringLiteral("Цена Розничная"),
               75, kFormatMoney),
        column(QStringLiteral("dxDBGrid1REAL_PRICE"), QStringLiteral("REAL_PRICE"),
               QStringLiteral("Цена со скидкой"), 75, kFormatMoney),
        column(QStringLiteral("dxDBGrid1GR_DESCR"), QStringLiteral("GR_DESCR"),
               QStringLiteral("Группа скидок"), 100),
        column(QStringLiteral("dxDBGrid1DISC_VAL_NEW"), QStringLiteral("DISC_VAL_NEW"),
               QStringLiteral("Процент скидки"), 60, kFormatPercent, false),
        specialPrice,
        stockColumn(QStringLiteral("dxDBGrid1OST_DEP"), QStringLiteral("OST_DEP"), QStringLiteral("Остаток"),
                    70),
        stockColumn(QStringLiteral("dxDBGrid1OST"), QStringLiteral("OST"), QStringLiteral("Остаток Вся сеть"),
                    70),
        column(QStringLiteral("dxDBGrid1CatName"), QStringLiteral("CATNAME"),
               QStringLiteral("Группа товаров"), 200, {}, false),
        column(QStringLiteral("dxDBGrid1BONUS"), QStringLiteral("BONUS"), QStringLiteral("Акция"), 100)};
}

// Warehouse name and the stock held there; the stock is right-aligned like the other stock
// columns.
QList<GridColumn> remainsColumns() {
    return {
        column(QStringLiteral("dxDBGrid2DEPART_NAME"), QStringLiteral("DEPART_NAME"), QStringLiteral("Склад"),
               120),
        stockColumn(QStringLiteral("dxDBGrid2VAL"), QStringLiteral("VAL"), QStringLiteral("Остаток"), 60)};
}

// The analog grid's producer field is `name2`, not `NAME` as in the price grid; `showAnalogStock`
// and `addAnalogToBasket` read that field by this name. The description starts hidden.
QList<GridColumn> analogColumns() {
    GridColumn num = column(QStringLiteral("dxDBGrid3NUM"), kNumField, QStringLiteral("№"), 90);
    num.widthSample = partNumberWidthSample();
    num.summary = GridSummary::lineCount;
    num.summaryFormat = kFormatCount;
    return {num,
            column(QStringLiteral("dxDBGrid3DESCR"), QStringLiteral("DESCR"), QStringLiteral("Описание"), 150,
                   {}, false),
            column(QStringLiteral("dxDBGrid3name2"), QStringLiteral("name2"), QStringLiteral("Производитель"),
                   80),
            column(QStringLiteral("dxDBGrid3PRICE"), QStringLiteral("PRICE"), QStringLiteral("ЦенаРозн"), 60,
                   kFormatMoney),
            stockColumn(QStringLiteral("dxDBGrid3OST"), QStringLiteral("OST"), QStringLiteral("Ост"), 40)};
}

// The basket's line count uses `kFormatInteger` where the price and analog grids use
// `kFormatCount`. Quantity and both amount columns are summed in the footer.
QList<GridColumn> basketColumns() {
    GridColumn num = column(QStringLiteral("BasketView_newNUM"), kNumField, QStringLiteral("Номер"), 110);
    num.widthSample = partNumberWidthSample();
    num.summary = GridSummary::lineCount;
    num.summaryFormat = kFormatInteger;
    GridColumn qty = column(QStringLiteral("BasketView_newQTY"), QStringLiteral("QTY"),
                            QStringLiteral("К-во"), 50, kFormatInteger);
    qty.summary = GridSummary::Sum;
    GridColumn sumRozn = column(QStringLiteral("BasketView_newSumRozn"), QStringLiteral("SumRozn"),
                                QStringLiteral("Сумма розн"), 80, kFormatMoney);
    sumRozn.summary = GridSummary::Sum;
    GridColumn sumOtp = column(QStringLiteral("BasketView_newSumOtp"), QStringLiteral("SumOtp"),
                               QStringLiteral("Сумма скид"), 80, kFormatMoney);
    sumOtp.summary = GridSummary::Sum;
    return {num,
            column(QStringLiteral("BasketView_newProducer"), QStringLiteral("Producer"),
                   QStringLiteral("Производитель"), 100),
            qty,
            column(QStringLiteral("BasketView_newDESCR"), QStringLiteral("DESCR"), QStringLiteral("Описание"),
                   220),
            column(QStringLiteral("BasketView_newPrice"), QStringLiteral("Price"),
                   QStringLiteral("Цена розн"), 75, kFormatMoney),
            sumRozn,
            column(QStringLiteral("BasketView_newRealPrice"), QStringLiteral("RealPrice"),
                   QStringLiteral("Цена скид"), 75, kFormatMoney),
            sumOtp,
            column(QStringLiteral("BasketView_newInfo"), QStringLiteral("Info"), QStringLiteral("Примечание"),
                   150)};
}
