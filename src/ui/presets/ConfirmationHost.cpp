/*
 * Keeps one question box in step with the model's pending confirmation. follow() runs at
 * construction and on each change signal: it compares the model's value with the one being asked,
 * withdraws an outdated box and asks the new value in the words of questionFor(). The answer
 * callback clears the host's own state before it turns to the model, because a change there can
 * lead back into follow().
 */
#include "ui/presets/ConfirmationHost.h"

#include <QWidget>

#include "ui/presets/MessageBoxQuestions.h"
#include "ui/presets/PresetDescription.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::presets {
namespace {

using ConfirmationKind = workspace::Confirmation::Kind;
using Role = Question::Button::Role;

// The object name is the key by which of() finds a window's existing host.
constexpr const char* hostName = "zr-confirmation-host";

// The confirming button, then the answer no, which takes Return and Escape.
Question makeQuestion(QString title, QString message, QString confirm, Role role, QString no) {
    Question question;
    question.title = std::move(title);
    question.message = std::move(message);
    question.buttons = {{std::move(confirm), role}, {std::move(no), Role::cancel}};
    question.defaultButton = 1;
    question.escapeButton = 1;
    return question;
}

}  // namespace

// Only the preset questions use the name, which is empty when the confirmation carries no preset.
// Counts go through the %n argument of tr(), so a translation can choose the plural form.
Question ConfirmationHost::questionFor(const workspace::Confirmation& confirmation,
                                       const std::string& newPhotoPresetID) {
    const QString cancel = tr("Отмена");
    const QString name = confirmation.preset ? presetDisplayName(*confirmation.preset) : QString();
    switch (confirmation.kind) {
        // The message depends on whether this is the preset new photos open with: if its id
        // matches, the user learns what they will open with instead; otherwise, that photos
        // already using the preset stay as they are.
        case ConfirmationKind::deletePreset:
            return makeQuestion(tr("Удалить пресет «%1»?").arg(name),
                                confirmation.preset && confirmation.preset->id == newPhotoPresetID
                                    ? tr("Это действие нельзя отменить. Новые фото будут открываться с «Авто»")
                                    : tr("Это действие нельзя отменить. Фото, к которым он уже применён, не изменятся"),
                                tr("Удалить"), Role::destructive, cancel);
        case ConfirmationKind::overwritePreset:
            return makeQuestion(tr("Обновить пресет «%1»?").arg(name),
                                tr("В пресет запишутся текущие настройки, прежние вернуть будет нельзя. Фото, уже "
                                   "обработанные с ним, не изменятся"),
                                tr("Обновить пресет"), Role::plain, cancel);
        // A stored name is shown as it is; without one the title gives the number of photos, so
        // three entries in photos put 3 in place of %n.
        case ConfirmationKind::removePhotos:
            return makeQuestion(confirmation.name
                                    ? tr("Убрать «%1» из списка?").arg(QString::fromStdString(*confirmation.name))
                                    : tr("Убрать %n фото из списка?", nullptr, int(confirmation.photos.size())),
                                tr("Несохранённые правки будут потеряны. Файлы на диске не изменятся"), tr("Убрать"),
                                Role::destructive, cancel);
        // Title and message use different counts: with count 12 and unsaved 2, the title speaks of
        // 12 photos and the message of lost edits in 2. With unsaved 0 the message speaks of the
        // retouch settings instead.
        case ConfirmationKind::clearList:
            return makeQuestion(
                tr("Убрать все %n фото из списка?", nullptr, confirmation.count),
                confirmation.unsaved >= 1
                    ? tr("Несохранённые правки у %n фото будут потеряны. Файлы на диске не изменятся", nullptr,
                         confirmation.unsaved)
                    : tr("Файлы на диске не изменятся, но настройки ретуши для этих фото будут сброшены"),
                tr("Убрать все"), Role::destructive, cancel);
        case ConfirmationKind::replaceOriginals:
            return makeQuestion(
                tr("Перезаписать оригиналы?"),
                tr("Исходные файлы (%n фото) будут заменены отретушированными — вернуть их будет нельзя. "
                   "RAW, DNG, PSD и WebP не перезаписываются: рядом появится копия TIFF",
                   nullptr, confirmation.count),
                tr("Перезаписать"), Role::destructive, cancel);
        case ConfirmationKind::resetAll:
            return makeQuestion(
                tr("Сбросить все настройки?"),
                tr("Все инструменты этого фото вернутся к стандартным значениям, точки кисти будут убраны. "
                   "Сочетание Ctrl+Z вернёт всё обратно"),
                tr("Сбросить"), Role::destructive, cancel);
        // The refusing button is worded as going on with the work, but it keeps the cancel role
        // and the Return and Escape keys like the others.
        case ConfirmationKind::stopBatch:
            return makeQuestion(tr("Остановить обработку?"),
                                tr("Готовые фото сохранятся, остальные останутся необработанными"), tr("Остановить"),
                                Role::destructive, tr("Продолжить обработку"));
        // This kind has no wording and yields an empty question; follow() clears it before it
        // would be asked.
        case ConfirmationKind::applyToAll:
            break;
    }
    return {};
}

// The window is the QObject parent, so the host is deleted with it. The direct follow() picks up a
// question that was already pending, for which no change signal would come.
ConfirmationHost::ConfirmationHost(QWidget* window, workspace::WorkspaceModel& model, QuestionPort& questions)
    : QObject(window), window_(window), model_(model), questions_(questions) {
    connect(&model_, &workspace::WorkspaceModel::confirmationChanged, this, &ConfirmationHost::follow);
    follow();
}

ConfirmationHost::~ConfirmationHost() = default;

// Any widget of the window will do, as the search starts from its top-level widget and looks at
// direct children only. When a host exists it is returned unchanged: the model and questions
// passed then have no effect.
ConfirmationHost& ConfirmationHost::of(QWidget* window, workspace::WorkspaceModel& model, QuestionPort* questions) {
    QWidget* top = window->window();
    if (auto* host = top->findChild<ConfirmationHost*>(QLatin1String(hostName), Qt::FindDirectChildrenOnly))
        return *host;
    auto* host = new ConfirmationHost(top, model, questions ? *questions : MessageBoxQuestions::shared());
    host->setObjectName(QLatin1String(hostName));
    return *host;
}

void ConfirmationHost::follow() {
    const auto& pending = model_.confirmation();
    // A repeated signal with an equal value, or with none on both sides, leaves the present box
    // alone.
    if (pending == asking_) return;
    // Withdrawn first: its box closes without an answer.
    asked_.reset();
    asking_.reset();
    if (!pending) return;
    // If clearing the value signals a change, follow() is entered again inside this call; asking_
    // is already empty then, so it finds nothing to do.
    if (pending->kind == ConfirmationKind::applyToAll) {
        model_.setConfirmation(std::nullopt);
        return;
    }
    // The reference points into the model, whose value may change while the box is open. The
    // callback holds this copy, so what is confirmed is what the user was shown.
    const workspace::Confirmation value = *pending;
    asking_ = value;
    asked_ = questions_.ask(window_, questionFor(value, model_.newPhotoPresetID()),
                            [this, value](std::optional<int> button) {
                                // Both members are emptied before the model is called, so a
                                // follow() it triggers can set up the next question without this
                                // code wiping it afterwards. The second button and a box closed
                                // without a choice both lead to clearing, which is skipped if the
                                // model holds no question.
                                asking_.reset();
                                asked_.reset();
                                if (button == 0)
                                    model_.confirm(value);
                                else if (model_.confirmation())
                                    model_.setConfirmation(std::nullopt);
                            });
}

}  // namespace zr::ui::presets
