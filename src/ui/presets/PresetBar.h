#pragma once
// The strip at the top of the inspector: which preset the selected photograph's settings come
// from and in what state, a card that opens the gallery, and the preset actions that fit the
// state (save as a new preset; or, for a user preset changed by hand, update it or save a new
// one). Everything is derived from the workspace's preset state on each change.
#include <QWidget>

#include <optional>
#include <string>

#include "settings/DavurodPreset.h"
#include "workspace/WorkspaceValues.h"

class QGraphicsOpacityEffect;

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::design {
class ZRMotion;
class ZRSymbolButton;
}  // namespace zr::ui::design

namespace zr::ui::presets {

class PresetGalleryPresenter;
class PresetPickerCard;

class PresetBar : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString status;
        std::optional<QString> symbol;
        std::optional<QString> monogram;
        bool muted = false;
        bool modified = false;
        Qt::TextElideMode truncation = Qt::ElideRight;
        // The user preset "Обновить пресет" writes into.
        std::optional<settings::DavurodPreset> updateTarget;
        friend bool operator==(const Content&, const Content&) = default;
    };
    static Content contentOf(const workspace::PresetState& state, const std::string& newPhotoPresetID);

    explicit PresetBar(workspace::WorkspaceModel& model, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    PresetPickerCard* card() const { return card_; }
    PresetGalleryPresenter* gallery() const { return gallery_; }
    design::ZRSymbolButton* saveButton() const { return save_; }
    design::ZRSymbolButton* updateButton() const { return update_; }
    design::ZRSymbolButton* newPresetButton() const { return new_; }

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void present(const Content& content);

    workspace::WorkspaceModel& model_;
    Content content_;
    bool shown_ = false;
    PresetPickerCard* card_;
    PresetGalleryPresenter* gallery_;
    QWidget* row_;
    QGraphicsOpacityEffect* rowOpacity_;
    design::ZRMotion* rowFade_;
    design::ZRSymbolButton* save_;
    design::ZRSymbolButton* update_;
    design::ZRSymbolButton* new_;
};

}  // namespace zr::ui::presets
