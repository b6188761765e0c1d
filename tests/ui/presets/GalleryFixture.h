#pragma once
// A gallery over a workspace model on fakes: photographs, user presets made in the preset folder,
// a presenter's close and its deferral on the stepped clock.
#include <QApplication>
#include <QLocale>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "PresetsFixture.h"
#include "support/EventLoop.h"
#include "ui/presets/DeferredAction.h"
#include "ui/presets/PresetGallery.h"
#include "ui/presets/PresetGalleryList.h"
#include "ui/presets/PresetGalleryRow.h"

namespace zr::ui::presets::test {

class GalleryFixture : public workspace::test::PresetsFixture {
protected:
    int closes = 0;
    std::unique_ptr<DeferredAction> deferral;
    std::unique_ptr<PresetGallery> gallery;

    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        makeWithPorts();
        deferral = std::make_unique<DeferredAction>(clock);
    }
    void TearDown() override {
        gallery.reset();
        deferral.reset();
        QLocale::setDefault(QLocale::c());
    }

    // A photograph added and selected; its stand-in session opens at once unless told not to.
    void selectPhoto(bool open = true) {
        const double width = sessionWidth;
        if (!open) sessionWidth = 0;
        addAndSettle({photoFile("a.png")});
        model->selectPhoto(ids()[0]);
        sessionWidth = width;
    }

    // `count` user presets named by `name(i)`, made in the store at once.
    void makeUserPresets(int count, const std::function<std::string(int)>& name = {}) {
        for (int i = 0; i < count; ++i) {
            settings::DavurodSettings s = settings::DavurodSettings::defaults();
            presets.create(s, name ? name(i) : "Пресет " + std::to_string(i + 1));
        }
        model->reloadUserPresets();
    }

    PresetGallery& open(PresetGalleryMode mode) {
        gallery = std::make_unique<PresetGallery>(
            *model, mode, [this](std::function<void()> action) { deferral->run(std::move(action)); });
        QObject::connect(gallery.get(), &PresetGallery::closeRequested, [this] { ++closes; });
        gallery->show();
        gallery->activateWindow();
        zr::test::processPendingEvents();
        return *gallery;
    }

    // Types the text key by key (QTest's own typing takes ASCII only).
    static void typeText(QWidget* target, const QString& text) {
        for (const QChar letter : text)
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(letter.toUpper().unicode()), QString(letter),
                                Qt::NoModifier);
    }

    PresetGalleryRow* row(const std::string& id) { return gallery->list()->rowWidget(id); }

    // The widget a typed key reaches first: the focused one, else the gallery's window.
    QWidget* keyTarget() {
        QWidget* focus = gallery->window()->focusWidget();
        return focus ? focus : gallery->window();
    }
};

}  // namespace zr::ui::presets::test
