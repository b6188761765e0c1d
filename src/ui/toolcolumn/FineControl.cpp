/*
 * Makes the records that describe fine controls: each factory sets the fields its kind uses and
 * leaves the others at their defaults. Texts stay untranslated pointers until text() is called, so
 * the strings must outlive the record, as literals do.
 */
#include "ui/toolcolumn/FineControl.h"

#include <QCoreApplication>

namespace zr::ui::toolcolumn {

// Looks up under the context "FineControls", plural, which the marked strings in area() share;
// texts passed to the other factories need the same one to be found.
QString FineControl::text(const char* source) {
    return QCoreApplication::translate("zr::ui::toolcolumn::FineControls", source);
}

FineControl FineControl::slider(const char* title, NumberField field, const char* help, design::ZRTrack track,
                                std::optional<std::pair<const char*, const char*>> captions) {
    FineControl control;
    control.kind = Kind::slider;
    control.title = title;
    control.help = help;
    control.number = std::move(field);
    control.track = track;
    control.captions = captions;
    return control;
}

// The lower end goes into number, the field a slider uses for its value, so bipolar() judges a
// range by its lower end's limits.
FineControl FineControl::range(const char* title, NumberField lower, NumberField upper, const char* help,
                               std::vector<const char*> labels, const char* everything) {
    FineControl control;
    control.kind = Kind::range;
    control.title = title;
    control.help = help;
    control.number = std::move(lower);
    control.upper = std::move(upper);
    control.labels = std::move(labels);
    control.everything = everything;
    return control;
}

FineControl FineControl::toggle(const char* title, FlagField field, const char* help) {
    FineControl control;
    control.kind = Kind::toggle;
    control.title = title;
    control.help = help;
    control.flag = std::move(field);
    return control;
}

// Title and help are fixed here, so callers supply just the flag to edit.
FineControl FineControl::area(FlagField field) {
    FineControl control;
    control.kind = Kind::area;
    control.title = QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Область");
    control.help =
        QT_TRANSLATE_NOOP("zr::ui::toolcolumn::FineControls", "Только лицо или вся открытая кожа: шея, плечи, руки");
    control.flag = std::move(field);
    return control;
}

// Children are whole records, so a section can hold further sections.
FineControl FineControl::section(const char* title, std::vector<FineControl> children) {
    FineControl control;
    control.kind = Kind::section;
    control.title = title;
    control.children = std::move(children);
    return control;
}

}  // namespace zr::ui::toolcolumn
