/*
 * Holds the texts and fine controls of the retouch tool cards in one constant table and hands out
 * parts of it by tool. The first call of an accessor builds the rows in makeTable, checks them
 * against DavurodTool and keeps them until the program ends; later calls just index into them. A
 * row is found by the numeric value of its tool, so the row order is part of the contract and is
 * verified before a caller can see the table. Strength help is kept as source text and translated
 * when asked for, so the table itself does not depend on the language.
 */
#include "ui/toolcolumn/ToolTable.h"

#include <QCoreApplication>

#include <stdexcept>

namespace zr::ui::toolcolumn {

using settings::DavurodSettings;
using settings::DavurodTool;

namespace {

using settings::BackdropSettings;
using settings::DodgeBurnSettings;
using settings::EyeBrillianceSettings;
using settings::EyeWhitesSettings;
using settings::FabricSettings;
using settings::HealSettings;
using settings::MattifySettings;
using settings::SkinToneSettings;
using settings::TeethSettings;
using settings::VolumeSettings;
using F = FineControl;
using Track = design::ZRTrack;

// Each of these constants is bound to one record inside DavurodSettings, and calling it with a
// member of that record names the setting a control edits. Heal is the one tool here with a range
// control, which takes two settings, smallest and then largest, so their order in the call
// matters. Its six size names run from points to patches, and the separate last text stands for
// all sizes.
constexpr RecordFields<HealSettings> heal{&DavurodSettings::heal};
// The three sliders of the section go from fine to coarse (micro, mid, large), while the slider
// for the area under the eyes stands outside it as a control of its own. None of them passes a
// track or end labels, because both arguments of F::slider may be left out when the help text says
// enough.
constexpr RecordFields<DodgeBurnSettings> dodgeBurn{&DavurodSettings::dodgeBurn};
// The help texts of warmth and saturation speak of left and right, where other sliders speak of
// less and more, and their end labels follow the same direction: colder then warmer, paler then
// richer. Keep help, label order and track in step when one of them changes. The redness here
// belongs to this record and is separate from the redness of heal.
constexpr RecordFields<SkinToneSettings> skinTone{&DavurodSettings::skinTone};
// The strength help of this tool sends the reader to the fine controls for the healthy glow, so
// the keepGlow slider has to stay among them or that sentence loses its target. At 0 its help
// promises fully matte skin, which is why the matte label comes first in the pair and the glowing
// one second.
constexpr RecordFields<MattifySettings> mattify{&DavurodSettings::mattify};
// The brightness slider names a track but no end labels, while keepShading has both. The labels
// come after the track in the argument list, so a slider with labels must spell out its track too,
// and that is why Track::accent is written wherever it appears in this table.
constexpr RecordFields<EyeWhitesSettings> eyeWhites{&DavurodSettings::eyeWhites};
// Brightness also exists in the records of the eye whites and the teeth, and saturation in that of
// the skin tone, so the constant in front of the parentheses decides which tool a slider changes.
// When a row is copied as a start for another, change this constant along with the tool, since the
// order check below compares the tool alone.
constexpr RecordFields<EyeBrillianceSettings> eyeBrilliance{&DavurodSettings::eyeBrilliance};
// The pair of end labels is written low end first. For precision that gives the bolder label and
// then the more careful one, matching the help, where a higher value keeps clear of gums and lips.
// Swapping the two would tell the user the opposite of what the help says.
constexpr RecordFields<TeethSettings> teeth{&DavurodSettings::teeth};
// Volume is one of four tools with an area control over a bodyToo setting, beside heal, dodgeBurn
// and skinTone; in each of them it closes the list. The scale here is the size of the facial forms
// that get emphasised, from small relief to large modelling, and shares nothing but its name with
// the scale of the backdrop and of the fabric.
constexpr RecordFields<VolumeSettings> volume{&DavurodSettings::volume};
// A control is tied to its setting by the member pointer and not by its place in the list, so the
// sliders of a row can be moved freely to suit the reader. The order of the rows themselves has no
// such freedom, because lookup goes by position.
constexpr RecordFields<BackdropSettings> backdrop{&DavurodSettings::backdrop};
// Fabric is the last row, at index 9. If it were dropped, the nine rows before it would still
// stand in the right places and pass the order loop, so the comparison of sizes is what would
// notice the loss.
constexpr RecordFields<FabricSettings> fabric{&DavurodSettings::fabric};

// The strength help keeps the card's translation context, so the translations stay where they were.
std::vector<ToolRow> makeTable() {
    // QT_TRANSLATE_NOOP marks a literal for the translation tools and yields it unchanged, so what
    // goes into the rows is source text with static lifetime. The context string is part of the
    // lookup key: strength help uses ToolCardView, everything under it FineControls. Equal texts
    // in one context share one translation, so the saturation label of skinTone and eyeBrilliance
    // cannot be translated differently without a disambiguation. The vector copies its rows from
    // the braced list, so a FineControl has to stay copyable.
    return {
        {DavurodTool::heal,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView",
                           "Насколько начисто убирать найденные дефекты. 100 — полностью, меньше — дефект только "
                           "приглушается и выглядит естественнее"),
         {
             F::section(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Что убирать"),
                 {F::slider(
                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Чувствительность"),
                      heal(&HealSettings::sensitivity),
                      QT_TRANSLATE_NOOP(
                          "zr::ui::toolcolumn::FineControls",
                          "Какие отличия кожи считать дефектом. Меньше — только явные прыщи и пятна, больше — ещё и "
                          "едва заметные. Если пропадают родинки или фактура — уменьшите"),
                      Track::accent,
                      std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "только явные"),
                                QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "и едва заметные"))),
                  F::range(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Размер дефектов"),
                           heal(&HealSettings::smallest), heal(&HealSettings::largest),
                           QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                             "Какого размера дефекты убирать — от чёрных точек до крупных пятен и "
                                             "следов от прыщей. Сузьте диапазон, "
                                             "если программа трогает лишнее"),
                           {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "точки"),
                            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "мелкие"),
                            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "небольшие"),
                            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "средние"),
                            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "крупные"),
                            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "пятна")},
                           QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "все размеры")),
                  F::slider(
                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Покраснения"),
                      heal(&HealSettings::redness),
                      QT_TRANSLATE_NOOP(
                          "zr::ui::toolcolumn::FineControls",
                          "Учитывать ли красноту при поиске. Больше — уберутся и красные воспалённые прыщи, меньше — "
                          "только тёмные и светлые точки"))}),
             F::section(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Как восстанавливать"),
                 {F::slider(
                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Рельеф кожи"), heal(&HealSettings::bumps),
                      QT_TRANSLATE_NOOP(
                          "zr::ui::toolcolumn::FineControls",
                          "Сглаживает бугорки и неровности, которые видны в боковом свете. Поры при этом остаются")),
                  F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Восстановление текстуры"),
                            heal(&HealSettings::texture),
                            QT_TRANSLATE_NOOP(
                                "zr::ui::toolcolumn::FineControls",
                                "Переносит настоящие поры с чистой кожи рядом на место убранного дефекта, чтобы не "
                                "оставалось гладких пятен. Обычно 80–100"),
                            Track::accent,
                            std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "гладко"),
                                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "все поры")))}),
             F::section(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сохранять"),
                        {F::toggle(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Родинки"),
                                   heal(&HealSettings::keepMoles),
                                   QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                                     "Родинки останутся на месте — программа не примет их за дефекты")),
                         F::toggle(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Веснушки"),
                                   heal(&HealSettings::keepFreckles),
                                   QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                                     "Веснушки останутся — уберутся только прыщи и покраснения"))}),
             F::area(heal(&HealSettings::bodyToo)),
         }},
        {DavurodTool::dodgeBurn,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView",
                           "Насколько выравнивать свет и тень на коже — как ручной Dodge & Burn. Меньше — легко, "
                           "больше — гладкая журнальная кожа"),
         {
             F::section(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Неровности света"),
                 {F::slider(
                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Мелкие"),
                      dodgeBurn(&DodgeBurnSettings::micro),
                      QT_TRANSLATE_NOOP(
                          "zr::ui::toolcolumn::FineControls",
                          "Мелкая пятнистость света: бугорки, следы от прыщей, неровная фактура. Поры не трогает")),
                  F::slider(
                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Средние"),
                      dodgeBurn(&DodgeBurnSettings::mid),
                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                        "Перепады среднего размера: складочки, мешки, неровности на щеках и лбу")),
                  F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Крупные пятна"),
                            dodgeBurn(&DodgeBurnSettings::large),
                            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                              "Большие светлые и тёмные зоны: неровный загар, тени от неровностей, "
                                              "пятна на лбу и щеках"))}),
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Под глазами"),
                       dodgeBurn(&DodgeBurnSettings::underEyes),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Высветляет синяки и тени под глазами, сохраняя естественный объём")),
             F::area(dodgeBurn(&DodgeBurnSettings::bodyToo)),
         }},
        {DavurodTool::skinTone,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView",
                           "Насколько выравнивать цвет кожи: пятна, красноту и желтизну"),
         {
             F::section(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Цвет"),
                 {F::slider(
                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Ровность цвета"),
                      skinTone(&SkinToneSettings::evenness),
                      QT_TRANSLATE_NOOP(
                          "zr::ui::toolcolumn::FineControls",
                          "Выравнивает пятна цвета: красноватые, желтоватые и сероватые участки становятся одного "
                          "тона")),
                  F::slider(
                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Покраснения"),
                      skinTone(&SkinToneSettings::redness),
                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                        "Приглушает красноту на носу, щеках и подбородке, раздражение после бритья"))}),
             F::section(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Оттенок"),
                 {F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Температура"),
                            skinTone(&SkinToneSettings::warmth),
                            QT_TRANSLATE_NOOP(
                                "zr::ui::toolcolumn::FineControls",
                                "Тон кожи холоднее или теплее. Влево — свежее, вправо — теплее, как от лёгкого загара"),
                            Track::temperature,
                            std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "холоднее"),
                                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "теплее"))),
                  F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Насыщенность"),
                            skinTone(&SkinToneSettings::saturation),
                            QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                              "Насыщенность цвета кожи. Влево — бледнее и спокойнее, вправо — сочнее"),
                            Track::skinSaturation,
                            std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "бледнее"),
                                      QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "сочнее")))}),
             F::area(skinTone(&SkinToneSettings::bodyToo)),
         }},
        {DavurodTool::mattify,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView",
                           "Насколько убирать жирный блеск. Здоровое сияние настраивается в тонких настройках"),
         {
             F::slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Чувствительность"),
                 mattify(&MattifySettings::sensitivity),
                 QT_TRANSLATE_NOOP(
                     "zr::ui::toolcolumn::FineControls",
                     "Какой блеск считать жирным. Больше — матируется и слабый блеск, меньше — только яркие блики"),
                 Track::accent,
                 std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "яркие блики"),
                           QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "любой блеск"))),
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сохранить сияние"),
                       mattify(&MattifySettings::keepGlow),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Оставляет здоровое сияние на скулах, носу и лбу. 0 — полностью матовая кожа"),
                       Track::accent,
                       std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "матовая"),
                                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "сияющая"))),
             F::slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Восстановление цвета"),
                 mattify(&MattifySettings::colorRestore),
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                   "Возвращает коже её цвет на месте бывшего блика, чтобы не оставалось серых пятен")),
         }},
        {DavurodTool::eyeWhites,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView", "Насколько очищать белки от красноты и желтизны"),
         {
             F::slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сосуды"),
                 eyeWhites(&EyeWhitesSettings::vessels),
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Убирает красные прожилки на белках глаз")),
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Яркость белков"),
                       eyeWhites(&EyeWhitesSettings::brightness),
                       QT_TRANSLATE_NOOP(
                           "zr::ui::toolcolumn::FineControls",
                           "Делает белки светлее. Держите умеренно — слишком белые глаза выглядят неестественно"),
                       Track::brightness),
             F::slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сохранять тени"),
                 eyeWhites(&EyeWhitesSettings::keepShading),
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                   "Сохраняет естественную тень у век и в уголках, чтобы глаз оставался объёмным"),
                 Track::accent,
                 std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "ровнее"),
                           QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "объёмнее"))),
         }},
        {DavurodTool::eyeBrilliance,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView", "Насколько подчёркивать рисунок и глубину радужки"),
         {
             F::slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Яркость радужки"),
                 eyeBrilliance(&EyeBrillianceSettings::brightness),
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Высветляет радужку — взгляд становится живее"),
                 Track::brightness),
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Насыщенность"),
                       eyeBrilliance(&EyeBrillianceSettings::saturation),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Делает цвет глаз насыщеннее. Для карих глаз хватит совсем немного"),
                       Track::irisSaturation),
         }},
        {DavurodTool::teeth,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView", "Насколько убирать желтизну с зубов"),
         {
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Яркость"),
                       teeth(&TeethSettings::brightness),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Делает зубы светлее. Держите умеренно, чтобы улыбка осталась естественной"),
                       Track::brightness),
             F::slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Точность"), teeth(&TeethSettings::precision),
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                   "Насколько строго работать только по зубам. Больше — не задевает дёсны и губы"),
                 Track::accent,
                 std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "смелее"),
                           QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "аккуратнее"))),
         }},
        {DavurodTool::volume,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView", "Насколько подчёркивать объём: скулы, нос, подбородок"),
         {
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Света"),
                       volume(&VolumeSettings::highlights),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Подчёркивает выпуклые места: скулы, лоб, спинку носа, подбородок")),
             F::slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Тени"), volume(&VolumeSettings::shadows),
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Углубляет тени под скулами и по контуру лица")),
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Масштаб"), volume(&VolumeSettings::scale),
                       QT_TRANSLATE_NOOP(
                           "zr::ui::toolcolumn::FineControls",
                           "Размер форм, которые подчёркиваются. Меньше — мелкий рельеф, больше — крупная лепка лица"),
                       Track::accent,
                       std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "мелкие формы"),
                                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "крупные"))),
             F::area(volume(&VolumeSettings::bodyToo)),
         }},
        {DavurodTool::backdrop,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView", "Насколько чистить фон от пыли, пятен и складок"),
         // In the order a person reads them, not in the order of the record's fields.
         {
             F::slider(
                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Размер деталей"),
                 backdrop(&BackdropSettings::scale),
                 QT_TRANSLATE_NOOP(
                     "zr::ui::toolcolumn::FineControls",
                     "Какие неровности фона сглаживать. Меньше — пятнышки и мелкий мусор, больше — крупные складки и "
                     "разводы"),
                 Track::accent,
                 std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "пятнышки"),
                           QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "складки"))),
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Пыль и точки"),
                       backdrop(&BackdropSettings::dust),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Убирает пылинки, точки и мелкий мусор на фоне")),
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Защита краёв"),
                       backdrop(&BackdropSettings::edgeProtection),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Отступ от человека, чтобы не задеть волосы и контур фигуры. Увеличьте, если "
                                         "по краю появился ореол"),
                       Track::accent,
                       std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "ближе"),
                                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "дальше"))),
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Сохранить зерно"),
                       backdrop(&BackdropSettings::grain),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Оставляет зерно и фактуру фона, чтобы он не выглядел пластиковым")),
         }},
        {DavurodTool::fabric,
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::ToolCardView", "Насколько разглаживать складки и заломы одежды"),
         {
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Размер складок"),
                       fabric(&FabricSettings::scale),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Какие складки сглаживать. Меньше — мелкие заломы, больше — крупные складки"),
                       Track::accent,
                       std::pair(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "мелкие"),
                                 QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "крупные"))),
             F::slider(QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Защита узоров и швов"),
                       fabric(&FabricSettings::protectPatterns),
                       QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls",
                                         "Сохраняет узор ткани, швы, кружево и пуговицы")),
         }},
    };
}

}  // namespace

// The reference stays valid until the program shuts down, and the vector is const, so callers may
// hold on to rows and controls without copying them.
const std::vector<ToolRow>& toolTable() {
    // A local static is initialised on the first call, and the language makes that safe when
    // several threads arrive at once. If the lambda throws, the table counts as not initialised:
    // the exception reaches the caller, and the next call builds and checks again.
    static const std::vector<ToolRow> table = [] {
        // The rows are gathered in a local vector first, so that a table which fails a check below
        // never becomes visible.
        std::vector<ToolRow> rows = makeTable();
        // The count is compared before the order because the loop can judge only rows that exist.
        // With an eleventh tool added to the enum and no row for it, the ten rows present would
        // all match their index, and the later lookup of the new tool would fail instead.
        if (rows.size() != settings::allCases<DavurodTool>().size())
            throw std::logic_error("the tool table needs one row per tool");
        // Together with the equal count, this proves that each tool has exactly one row: a
        // duplicate or a swap puts some row at an index that is not its own.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // For example, teeth is the seventh row, so at i = 6 the cast must give
            // DavurodTool::teeth. Swapping it with volume would throw at that index. The check
            // also relies on the enumerators counting up from 0 without gaps, so giving one an
            // explicit value would break the table.
            if (rows[i].tool != static_cast<DavurodTool>(i)) throw std::logic_error("tool table out of order");
        }
        // The local vector becomes the static without a copy of its rows.
        return rows;
    }();
    // Past this point a position in the table and the value of a DavurodTool are interchangeable.
    return table;
}

// The cast is a valid index thanks to the order check in toolTable. A value outside the enum makes
// at() throw std::out_of_range instead of reading past the rows, and a negative one turns into a
// very large index with the same result.
const ToolRow& toolRow(DavurodTool tool) { return toolTable().at(static_cast<std::size_t>(tool)); }

QString strengthHelp(DavurodTool tool) {
    // The context must match the one in makeTable letter for letter, since translate finds an
    // entry by context and source text together. Without a match it returns the source text, so a
    // mismatch shows up as Russian help in a translated interface and not as an error. Translating
    // on each call lets the help follow a translator installed later; a caller that keeps the
    // string has to ask again after a language change.
    return QCoreApplication::translate("zr::ui::toolcolumn::ToolCardView", toolRow(tool).strengthHelp);
}

// Returns the list inside the static row, not a copy, in the top to bottom order the card shows.
// Sections count as one entry here, with their controls nested inside: heal has four entries,
// three sections and the area.
const std::vector<FineControl>& fineControls(DavurodTool tool) { return toolRow(tool).fine; }

}  // namespace zr::ui::toolcolumn
