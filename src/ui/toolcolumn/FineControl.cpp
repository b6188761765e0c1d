#include "ui/toolcolumn/FineControl.h"

#include <QCoreApplication>

namespace zr::ui::toolcolumn {

using settings::DavurodSettings;
using settings::DavurodTool;
using Track = design::ZRTrack;

double FineControl::defaultValue() const {
    DavurodSettings defaults = DavurodSettings::defaults();
    return number != nullptr ? number(defaults) : 0;
}

double FineControl::defaultUpper() const {
    DavurodSettings defaults = DavurodSettings::defaults();
    return upper != nullptr ? upper(defaults) : 1;
}

namespace {

QString text(const char* source) { return QCoreApplication::translate("zr::ui::toolcolumn::FineControls", source); }

std::optional<std::pair<QString, QString>> captions(const char* low, const char* high) {
    return std::pair{text(low), text(high)};
}

FineControl slider(const char* title, FineControl::NumberField field, const char* help, Track track = Track::accent,
                   std::optional<std::pair<QString, QString>> ends = std::nullopt) {
    FineControl control;
    control.kind = FineControl::Kind::slider;
    control.title = text(title);
    control.help = text(help);
    control.number = field;
    control.track = track;
    control.captions = std::move(ends);
    return control;
}

FineControl toggle(const char* title, FineControl::FlagField field, const char* help) {
    FineControl control;
    control.kind = FineControl::Kind::toggle;
    control.title = text(title);
    control.help = text(help);
    control.flag = field;
    return control;
}

FineControl area(FineControl::FlagField field) {
    FineControl control;
    control.kind = FineControl::Kind::area;
    control.title = text(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Область"));
    control.help = text(
        QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Только лицо или вся открытая кожа: шея, плечи, руки"));
    control.flag = field;
    return control;
}

FineControl section(const char* title, std::vector<FineControl> children) {
    FineControl control;
    control.kind = FineControl::Kind::section;
    control.title = text(title);
    control.children = std::move(children);
    return control;
}

FineControl defectSizes() {
    FineControl control;
    control.kind = FineControl::Kind::range;
    control.title = text(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Размер дефектов"));
    control.help = text(QT_TRANSLATE_NOOP(
        "zr::ui::toolcolumn::FineControls",
        "Какого размера дефекты убирать — от чёрных точек до крупных пятен и следов от прыщей. Сузьте диапазон, "
        "если программа трогает лишнее"));
    control.number = [](DavurodSettings& s) -> double& { return s.heal.smallest; };
    control.upper = [](DavurodSettings& s) -> double& { return s.heal.largest; };
    control.labels = {text(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "точки")),
                      text(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "мелкие")),
                      text(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "небольшие")),
                      text(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "средние")),
                      text(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "крупные")),
                      text(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "пятна"))};
    control.everything = text(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "все размеры"));
    return control;
}

FineControl shade(const char* title, FineControl::NumberField field, const char* help, Track track, const char* low,
                  const char* high) {
    FineControl control = slider(title, field, help, track, captions(low, high));
    control.lo = -1;
    control.bipolar = true;
    return control;
}

std::vector<FineControl> heal() {
    return {
        section(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Что убирать"),
                {slider(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Чувствительность"),
                     [](DavurodSettings& s) -> double& { return s.heal.sensitivity; },
                     QT_TRANSLATE_NOOP(
                         "zr::ui::toolcolumn::FineControls",
                         "Какие отличия кожи считать дефектом. Меньше — только явные прыщи и пятна, больше — ещё и "
                         "едва заметные. Если пропадают родинки или фактура — уменьшите"),
                     Track::accent,
                     captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "только явные"),
                              QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "и едва заметные"))),
                 defectSizes(),
                 slider(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Покраснения"),
                     [](DavurodSettings& s) -> double& { return s.heal.redness; },
                     QT_TRANSLATE_NOOP(
                         "zr::ui::toolcolumn::FineControls",
                         "Учитывать ли красноту при поиске. Больше — уберутся и красные воспалённые прыщи, меньше — "
                         "только тёмные и светлые точки"))}),
        section(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Как восстанавливать"),
            {slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Рельеф кожи"),
                 [](DavurodSettings& s) -> double& { return s.heal.bumps; },
                 QT_TRANSLATE_NOOP(
                     "zr::ui::toolcolumn::FineControls",
                     "Сглаживает бугорки и неровности, которые видны в боковом свете. Поры при этом остаются")),
             slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Восстановление текстуры"),
                 [](DavurodSettings& s) -> double& { return s.heal.texture; },
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                   "Переносит настоящие поры с чистой кожи рядом на место убранного дефекта, чтобы не "
                                   "оставалось гладких пятен. Обычно 80–100"),
                 Track::accent,
                 captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "гладко"),
                          QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "все поры")))}),
        section(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сохранять"),
                {toggle(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Родинки"),
                     [](DavurodSettings& s) -> bool& { return s.heal.keepMoles; },
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                       "Родинки останутся на месте — программа не примет их за дефекты")),
                 toggle(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Веснушки"),
                     [](DavurodSettings& s) -> bool& { return s.heal.keepFreckles; },
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                       "Веснушки останутся — уберутся только прыщи и покраснения"))}),
        area([](DavurodSettings& s) -> bool& { return s.heal.bodyToo; }),
    };
}

std::vector<FineControl> dodgeBurn() {
    return {
        section(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Неровности света"),
                {slider(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Мелкие"),
                     [](DavurodSettings& s) -> double& { return s.dodgeBurn.micro; },
                     QT_TRANSLATE_NOOP(
                         "zr::ui::toolcolumn::FineControls",
                         "Мелкая пятнистость света: бугорки, следы от прыщей, неровная фактура. Поры не трогает")),
                 slider(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Средние"),
                     [](DavurodSettings& s) -> double& { return s.dodgeBurn.mid; },
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                       "Перепады среднего размера: складочки, мешки, неровности на щеках и лбу")),
                 slider(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Крупные пятна"),
                     [](DavurodSettings& s) -> double& { return s.dodgeBurn.large; },
                     QT_TRANSLATE_NOOP(
                         "zr::ui::toolcolumn::FineControls",
                         "Большие светлые и тёмные зоны: неровный загар, тени от неровностей, пятна на лбу и щеках"))}),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Под глазами"),
            [](DavurodSettings& s) -> double& { return s.dodgeBurn.underEyes; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Высветляет синяки и тени под глазами, сохраняя естественный объём")),
        area([](DavurodSettings& s) -> bool& { return s.dodgeBurn.bodyToo; }),
    };
}

std::vector<FineControl> skinTone() {
    return {
        section(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Цвет"),
                {slider(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Ровность цвета"),
                     [](DavurodSettings& s) -> double& { return s.skinTone.evenness; },
                     QT_TRANSLATE_NOOP(
                         "zr::ui::toolcolumn::FineControls",
                         "Выравнивает пятна цвета: красноватые, желтоватые и сероватые участки становятся одного "
                         "тона")),
                 slider(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Покраснения"),
                     [](DavurodSettings& s) -> double& { return s.skinTone.redness; },
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                       "Приглушает красноту на носу, щеках и подбородке, раздражение после бритья"))}),
        section(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Оттенок"),
                {shade(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Температура"),
                     [](DavurodSettings& s) -> double& { return s.skinTone.warmth; },
                     QT_TRANSLATE_NOOP(
                         "zr::ui::toolcolumn::FineControls",
                         "Тон кожи холоднее или теплее. Влево — свежее, вправо — теплее, как от лёгкого загара"),
                     Track::temperature, QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "холоднее"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "теплее")),
                 shade(
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Насыщенность"),
                     [](DavurodSettings& s) -> double& { return s.skinTone.saturation; },
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                       "Насыщенность цвета кожи. Влево — бледнее и спокойнее, вправо — сочнее"),
                     Track::skinSaturation, QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "бледнее"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "сочнее"))}),
        area([](DavurodSettings& s) -> bool& { return s.skinTone.bodyToo; }),
    };
}

std::vector<FineControl> mattify() {
    return {
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Чувствительность"),
            [](DavurodSettings& s) -> double& { return s.mattify.sensitivity; },
            QT_TRANSLATE_NOOP(
                "zr::ui::toolcolumn::FineControls",
                "Какой блеск считать жирным. Больше — матируется и слабый блеск, меньше — только яркие блики"),
            Track::accent,
            captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "яркие блики"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "любой блеск"))),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сохранить сияние"),
            [](DavurodSettings& s) -> double& { return s.mattify.keepGlow; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Оставляет здоровое сияние на скулах, носу и лбу. 0 — полностью матовая кожа"),
            Track::accent,
            captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "матовая"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "сияющая"))),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Восстановление цвета"),
            [](DavurodSettings& s) -> double& { return s.mattify.colorRestore; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Возвращает коже её цвет на месте бывшего блика, чтобы не оставалось серых пятен")),
    };
}

std::vector<FineControl> eyeWhites() {
    return {
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сосуды"),
            [](DavurodSettings& s) -> double& { return s.eyeWhites.vessels; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Убирает красные прожилки на белках глаз")),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Яркость белков"),
            [](DavurodSettings& s) -> double& { return s.eyeWhites.brightness; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Делает белки светлее. Держите умеренно — слишком белые глаза выглядят неестественно"),
            Track::brightness),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сохранять тени"),
            [](DavurodSettings& s) -> double& { return s.eyeWhites.keepShading; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Сохраняет естественную тень у век и в уголках, чтобы глаз оставался объёмным"),
            Track::accent,
            captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "ровнее"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "объёмнее"))),
    };
}

std::vector<FineControl> eyeBrilliance() {
    return {
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Яркость радужки"),
            [](DavurodSettings& s) -> double& { return s.eyeBrilliance.brightness; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Высветляет радужку — взгляд становится живее"),
            Track::brightness),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Насыщенность"),
            [](DavurodSettings& s) -> double& { return s.eyeBrilliance.saturation; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Делает цвет глаз насыщеннее. Для карих глаз хватит совсем немного"),
            Track::irisSaturation),
    };
}

std::vector<FineControl> teeth() {
    return {
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Яркость"),
            [](DavurodSettings& s) -> double& { return s.teeth.brightness; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Делает зубы светлее. Держите умеренно, чтобы улыбка осталась естественной"),
            Track::brightness),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Точность"),
            [](DavurodSettings& s) -> double& { return s.teeth.precision; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Насколько строго работать только по зубам. Больше — не задевает дёсны и губы"),
            Track::accent,
            captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "смелее"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "аккуратнее"))),
    };
}

std::vector<FineControl> volume() {
    return {
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Света"),
            [](DavurodSettings& s) -> double& { return s.volume.highlights; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Подчёркивает выпуклые места: скулы, лоб, спинку носа, подбородок")),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Тени"),
            [](DavurodSettings& s) -> double& { return s.volume.shadows; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Углубляет тени под скулами и по контуру лица")),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Масштаб"),
            [](DavurodSettings& s) -> double& { return s.volume.scale; },
            QT_TRANSLATE_NOOP(
                "zr::ui::toolcolumn::FineControls",
                "Размер форм, которые подчёркиваются. Меньше — мелкий рельеф, больше — крупная лепка лица"),
            Track::accent,
            captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "мелкие формы"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "крупные"))),
        area([](DavurodSettings& s) -> bool& { return s.volume.bodyToo; }),
    };
}

// Listed in the order a person reads them, not in the order of the record's fields.
std::vector<FineControl> backdrop() {
    return {
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Размер деталей"),
            [](DavurodSettings& s) -> double& { return s.backdrop.scale; },
            QT_TRANSLATE_NOOP(
                "zr::ui::toolcolumn::FineControls",
                "Какие неровности фона сглаживать. Меньше — пятнышки и мелкий мусор, больше — крупные складки и "
                "разводы"),
            Track::accent,
            captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "пятнышки"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "складки"))),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Пыль и точки"),
            [](DavurodSettings& s) -> double& { return s.backdrop.dust; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Убирает пылинки, точки и мелкий мусор на фоне")),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Защита краёв"),
            [](DavurodSettings& s) -> double& { return s.backdrop.edgeProtection; },
            QT_TRANSLATE_NOOP(
                "zr::ui::toolcolumn::FineControls",
                "Отступ от человека, чтобы не задеть волосы и контур фигуры. Увеличьте, если по краю появился ореол"),
            Track::accent,
            captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "ближе"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "дальше"))),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сохранить зерно"),
            [](DavurodSettings& s) -> double& { return s.backdrop.grain; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Оставляет зерно и фактуру фона, чтобы он не выглядел пластиковым")),
    };
}

std::vector<FineControl> fabric() {
    return {
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Размер складок"),
            [](DavurodSettings& s) -> double& { return s.fabric.scale; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                              "Какие складки сглаживать. Меньше — мелкие заломы, больше — крупные складки"),
            Track::accent,
            captions(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "мелкие"),
                     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "крупные"))),
        slider(
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Защита узоров и швов"),
            [](DavurodSettings& s) -> double& { return s.fabric.protectPatterns; },
            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сохраняет узор ткани, швы, кружево и пуговицы")),
    };
}

}  // namespace

std::vector<FineControl> fineControls(DavurodTool tool) {
    switch (tool) {
        case DavurodTool::heal:
            return heal();
        case DavurodTool::dodgeBurn:
            return dodgeBurn();
        case DavurodTool::skinTone:
            return skinTone();
        case DavurodTool::mattify:
            return mattify();
        case DavurodTool::eyeWhites:
            return eyeWhites();
        case DavurodTool::eyeBrilliance:
            return eyeBrilliance();
        case DavurodTool::teeth:
            return teeth();
        case DavurodTool::volume:
            return volume();
        case DavurodTool::backdrop:
            return backdrop();
        case DavurodTool::fabric:
            return fabric();
    }
    return {};
}

}  // namespace zr::ui::toolcolumn
