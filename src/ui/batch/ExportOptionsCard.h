#pragma once
// The workspace's export options as the batch panel edits them: the format, the colour depth
// (for the original's format, TIFF and PNG), the JPEG / HEIC quality (for the original's format,
// JPEG and HEIC), the colour profile and whether metadata is kept. Hiding a control keeps its
// stored value.
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;

namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::design {
class ZRSlider;
class ZRSwitch;
}  // namespace zr::ui::design

namespace zr::ui::batch {

class ExportOptionsCard : public QWidget {
    Q_OBJECT
public:
    explicit ExportOptionsCard(workspace::WorkspaceModel& workspace, QWidget* parent = nullptr);

    // The quality slider's texts: 0.95 reads "95"; typed "90" is 0.9.
    static QString qualityText(double quality);
    static std::optional<double> parseQuality(const QString& typed);

    QComboBox* formatPicker() const { return format_; }
    QComboBox* depthPicker() const { return depth_; }
    QWidget* depthLine() const { return depthLine_; }
    design::ZRSlider* qualitySlider() const { return quality_; }
    QComboBox* colorSpacePicker() const { return colorSpace_; }
    design::ZRSwitch* metadataSwitch() const { return metadata_; }

private:
    void refresh();

    workspace::WorkspaceModel& workspace_;
    QComboBox* format_;
    QComboBox* depth_;
    QWidget* depthLine_;
    design::ZRSlider* quality_;
    QComboBox* colorSpace_;
    design::ZRSwitch* metadata_;
};

}  // namespace zr::ui::batch
