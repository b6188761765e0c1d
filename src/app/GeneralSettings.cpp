/*
 * Builds the whole settings page in its constructor, as four sections in one column. The choices
 * travel by different routes: the language is written to the user defaults and waits for a
 * restart, while the backdrop goes straight to the workspace model and is read back through its
 * change signal. The preset picker works on the same model by itself. The processor line is text
 * fetched once while the page is built.
 */
#include "app/GeneralSettings.h"

#include <QComboBox>
#include <QHBoxLayout>

#include "app/SettingsSection.h"
#include "app/detail/SettingsText.h"
#include "platform/UserDefaults.h"
#include "ui/design/TextStyle.h"
#include "ui/editor/BackdropTitle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRComboBox.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRSegmented.h"
#include "ui/presets/NewPhotoPresetPicker.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app {

namespace {

using detail::settingsText;
using workspace::CanvasBackdrop;

// `tag` is the value kept in the defaults and as the item's data; `title` is only what the list
// shows.
struct LanguageOption {
    const char* tag;
    QString title;
};

}  // namespace

// The parameter is moved from here, so everything below, the connected lambdas included, must go
// through `services_`.
GeneralSettings::GeneralSettings(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    auto* column = detail::pageColumn(this, 22);

    auto* language = new SettingsSection(tr("Язык"), this);
    auto* languagePicker = new ui::design::ZRComboBox(language);
    languagePicker->setLabel(language->heading());
    language_ = languagePicker;
    // The two languages read the same in either interface language.
    const LanguageOption options[] = {
        {"system", tr("Как в системе")}, {"ru", QStringLiteral("Русский")}, {"en", QStringLiteral("English")}};
    for (const auto& option : options) language_->addItem(option.title, QString::fromLatin1(option.tag));
    // Nothing stored counts as "system".
    const auto stored = services_.defaults.string(languageKey).value_or("system");
    const int index = language_->findData(QString::fromStdString(stored));
    // A stored tag that is not in the list, such as "de", gives index -1 and shows the first
    // entry, "system". The stored value itself stays as it is until a choice is made.
    language_->setCurrentIndex(index < 0 ? 0 : index);
    language_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    language->addContent(language_);
    relaunchRow_ = new QWidget(language);
    auto* row = new QHBoxLayout(relaunchRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(settingsText(tr("Язык сменится после перезапуска"), ui::design::TextStyle::detail(), relaunchRow_));
    relaunchButton_ =
        new ui::design::ZRButton(tr("Перезапустить"), {ui::design::ZRButtonKind::secondary}, relaunchRow_);
    connect(relaunchButton_, &QAbstractButton::clicked, this, [this] {
        // The restart callback is optional; without one the click does nothing.
        if (services_.relaunch) services_.relaunch();
    });
    row->addWidget(relaunchButton_);
    relaunchRow_->setVisible(false);
    language->addContent(relaunchRow_);
    // Only a choice made in the picker counts as a change, never the page's first showing.
    connect(language_, &QComboBox::activated, this, [this](int chosen) {
        const auto tag = language_->itemData(chosen).toString().toStdString();
        // Choosing the current entry again also emits `activated`, so an equal tag is not written
        // twice. With nothing stored the optional is empty and differs from every tag, so an
        // explicit "system" is written too.
        if (services_.defaults.string(languageKey) != tag) services_.defaults.setString(languageKey, tag);
        relaunchRow_->setVisible(true);
    });
    column->addWidget(language);

    auto* backdrop = new SettingsSection(tr("Фон вокруг фото"), this);
    QList<ui::design::ZRSegmented::Option> segments;
    for (const auto value :
         {CanvasBackdrop::black, CanvasBackdrop::dark, CanvasBackdrop::medium, CanvasBackdrop::light})
        segments.append({QVariant::fromValue(int(value)), ui::editor::backdropTitle(value)});
    backdrop_ = new ui::design::ZRSegmented(segments, int(services_.workspace.canvasBackdrop()), backdrop);
    backdrop_->setFixedWidth(380);
    connect(backdrop_, &ui::design::ZRSegmented::selectionWritten, this, [this](const QVariant& value) {
        services_.workspace.setCanvasBackdrop(static_cast<CanvasBackdrop>(value.toInt()));
    });
    // Keeps the picker right when the backdrop is changed somewhere other than on this page.
    connect(&services_.workspace, &workspace::WorkspaceModel::canvasBackdropChanged, this,
            [this] { backdrop_->setSelection(int(services_.workspace.canvasBackdrop())); });
    backdrop->addContent(backdrop_);
    backdrop->addContent(settingsText(tr("Нейтральный серый не искажает восприятие цвета кожи"),
                                      ui::design::TextStyle::note(), backdrop));
    column->addWidget(backdrop);

    auto* newPhotos = new SettingsSection(tr("Новые фото открывать с"), this);
    auto* picker = new ui::presets::NewPhotoPresetPicker(services_.workspace, newPhotos);
    picker->setLabel(newPhotos->heading());
    newPhotos->addContent(picker);
    auto* explanation = settingsText(tr("Каждое новое фото сразу получит этот пресет. «Авто» подбирает настройки "
                                        "под каждый снимок отдельно"),
                                     ui::design::TextStyle::note(), newPhotos);
    explanation->setWordWrap(true);
    // A wrapping label can be squeezed into a narrow, tall block; the minimum keeps its lines at
    // least 460 wide.
    explanation->setMinimumWidth(460);
    newPhotos->addContent(explanation);
    column->addWidget(newPhotos);

    auto* processor = new SettingsSection(tr("Процессор"), this);
    // Read once, so a later change of processor does not show on a page already built. Without a
    // callback the line is empty.
    processor_ = settingsText(services_.processor ? services_.processor() : QString(),
                              ui::design::TextStyle::statement(), processor);
    processor->addContent(processor_);
    column->addWidget(processor);
    // Takes the height left over, which keeps the sections together at the top.
    column->addStretch(1);
}

}  // namespace zr::app
