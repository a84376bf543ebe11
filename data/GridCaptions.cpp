/*
 * Supplies the operator's captions for query columns, one fixed list for each kind of query. A
 * list is built through captions() when its accessor is first called, and later calls return a
 * reference to the same list. CaptionOf then searches whichever list the caller hands it.
 */
#include "GridCaptions.h"

namespace korvane {

namespace {

// Both halves of a pair are narrow UTF-8 literals; decoding them as Latin-1 would garble the
// Cyrillic captions.
TGridCaptions captions(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    TGridCaptions list;
    for (const auto& [field, caption] : pairs)
        list.append({QString::fromUtf8(field), QString::fromUtf8(caption)});
    return list;
}

} // namespace

const TGridCaptions& OrderListCaptions() {
    // A local static is initialised once, even when threads race for the first call, and the
    // returned reference stays valid while the program runs.
    static const TGridCaptions list = captions({
        {"ID", "№"},
        {"Number", "Номер заявки"},
        {"Date", "Дата"},
        {"CustomerID", "Код заказчика"},
        {"MatID", "Код материала"},
        {"Comment", "Комментарий"},
        {"MaxW", "Предельный вес поддона, кг"},
        {"Name", "Заказчик"},
        {"Name_1", "Материал"},
        {"MaxH", "Предельное число листов по высоте"},
        {"Weight1m2", "Плотность кг/м2"},
        {"Width", "Толщина, мм"},
    });
    return list;
}

const TGridCaptions& PositionCaptions() {
    // A field's caption depends on its list: "Width" is "Длина" here, "Ширина" for pallets and
    // "Толщина, мм" for orders. Passing CaptionOf the wrong list therefore gives a plausible but
    // false heading.
    static const TGridCaptions list = captions({
        {"ID", "№"},
        {"ApplicateID", "№ заявки"},
        {"Width", "Длина"},
        {"Height", "Ширина"},
        {"ColorID", "№ цвета"},
        {"Quantity", "Количество"},
        {"Comment", "Комментарий"},
        {"ColorCode", "Код цвета"},
        {"Color", "Цвет"},
    });
    return list;
}

const TGridCaptions& PalletCaptions() {
    static const TGridCaptions list = captions({
        {"id", "Ключ поддона"},
        {"Length", "Длина"},
        {"Width", "Ширина"},
        {"Number", "№"},
        {"clrname", "Цвет"},
        {"clrcode", "Код Цвета"},
        {"W", "Вес, кг."},
        {"h", "Высота, листов"},
    });
    return list;
}

const TGridCaptions& PalletContentsCaptions() {
    static const TGridCaptions list = captions({
        {"L", "Длина"},
        {"B", "Ширина"},
        {"Height", "Ширина 1 лист"},
        {"Comment", "Комментарий"},
        {"Quantity", "Количество"},
        {"QtyInRow", "К-во в 1 ряду"},
        {"s", "Площадь, м2"},
        {"hgt", "Шт. в высоту"},
        {"wgt", "Вес, кг"},
    });
    return list;
}

const TGridCaptions& ColourCaptions() {
    static const TGridCaptions list = captions({
        {"Code", "Код цвета"},
        {"name", "Название цвета"},
    });
    return list;
}

QString CaptionOf(const TGridCaptions& captions, const QString& field) {
    for (const TGridCaption& column : captions) {
        // The first match wins, so a field listed twice would show its earlier caption.
        if (column.field.compare(field, Qt::CaseInsensitive) == 0)
            return column.caption;
    }
    return field;
}

} // namespace korvane
